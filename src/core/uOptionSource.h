// Where converters' options are kept: the settings store, or a source of the caller's own (the
// update run's copy of the store, the tests' one kept in memory). Conversions are handed their
// options taken from one.
#pragma once

#include <QString>

#include <memory>

// The keys of one section, read through one opening of the store.
class IOptionSection {
public:
    virtual ~IOptionSection() = default;
    virtual bool ReadBool(const QString& key, bool fallback) const = 0;
    virtual int ReadInteger(const QString& key, int fallback) const = 0;
};

class IOptionSource {
public:
    virtual ~IOptionSource() = default;
    // A converter option: section Category + "\" + FormatID, key = the option index in decimal.
    virtual bool ReadBool(const QString& section, const QString& key, bool fallback) const = 0;
    virtual int ReadInteger(const QString& section, const QString& key, int fallback) const = 0;
    virtual void WriteBool(const QString& section, const QString& key, bool value) const = 0;
    virtual void WriteInteger(const QString& section, const QString& key, int value) const = 0;
    // Decimals of coordinates in editing and text formats (4..6).
    virtual int Precision() const = 0;
    // For reading several keys of a section at once; by default each read goes to the source.
    virtual std::unique_ptr<IOptionSection> OpenSection(const QString& section) const;
};

// The settings store, opened for each call and closed again, and the settings' "Precision".
const IOptionSource& SettingsOptionSource();
// The store's options as it holds them now, read from one opening (the store holds every
// profile's items: opened for each option of each item of an update run, it was most of the run's
// time); writes go to the store.
std::shared_ptr<const IOptionSource> SettingsOptionSnapshot();
