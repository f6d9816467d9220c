// The settings store as an option source.
#include "core/uOptionSource.h"

#include "core/uSettings.h"
#include "core/uSettingsStore.h"

namespace {

class TSourceSection final : public IOptionSection {
public:
    TSourceSection(const IOptionSource& source, const QString& section)
        : FSource(source)
        , FSection(section)
    {
    }
    bool ReadBool(const QString& key, bool fallback) const override { return FSource.ReadBool(FSection, key, fallback); }
    int ReadInteger(const QString& key, int fallback) const override { return FSource.ReadInteger(FSection, key, fallback); }

private:
    const IOptionSource& FSource;
    const QString FSection;
};

// The store is opened once for every key read of the section.
class TStoreSection final : public IOptionSection {
public:
    explicit TStoreSection(const QString& section)
        : FStore(CreateSettingsStore())
        , FSection(section)
    {
    }
    bool ReadBool(const QString& key, bool fallback) const override { return FStore->ReadBool(FSection, key, fallback); }
    int ReadInteger(const QString& key, int fallback) const override { return FStore->ReadInteger(FSection, key, fallback); }

private:
    const std::unique_ptr<TSettingsStore> FStore;
    const QString FSection;
};

class TSettingsOptionSource final : public IOptionSource {
public:
    bool ReadBool(const QString& section, const QString& key, bool fallback) const override
    {
        return CreateSettingsStore()->ReadBool(section, key, fallback);
    }
    int ReadInteger(const QString& section, const QString& key, int fallback) const override
    {
        return CreateSettingsStore()->ReadInteger(section, key, fallback);
    }
    void WriteBool(const QString& section, const QString& key, bool value) const override
    {
        CreateSettingsStore()->WriteBool(section, key, value);
    }
    void WriteInteger(const QString& section, const QString& key, int value) const override
    {
        CreateSettingsStore()->WriteInteger(section, key, value);
    }
    int Precision() const override { return GetSettings().Precision; }
    std::unique_ptr<IOptionSection> OpenSection(const QString& section) const override
    {
        return std::make_unique<TStoreSection>(section);
    }
};

class TSnapshotOptionSource final : public IOptionSource {
public:
    bool ReadBool(const QString& section, const QString& key, bool fallback) const override
    {
        return FStore->ReadBool(section, key, fallback);
    }
    int ReadInteger(const QString& section, const QString& key, int fallback) const override
    {
        return FStore->ReadInteger(section, key, fallback);
    }
    void WriteBool(const QString& section, const QString& key, bool value) const override
    {
        SettingsOptionSource().WriteBool(section, key, value);
        FStore = CreateSettingsStore();
    }
    void WriteInteger(const QString& section, const QString& key, int value) const override
    {
        SettingsOptionSource().WriteInteger(section, key, value);
        FStore = CreateSettingsStore();
    }
    int Precision() const override { return FPrecision; }

private:
    mutable std::unique_ptr<TSettingsStore> FStore = CreateSettingsStore();
    const int FPrecision = GetSettings().Precision;
};

} // namespace

std::unique_ptr<IOptionSection> IOptionSource::OpenSection(const QString& section) const
{
    return std::make_unique<TSourceSection>(*this, section);
}

const IOptionSource& SettingsOptionSource()
{
    static const TSettingsOptionSource source;
    return source;
}

std::shared_ptr<const IOptionSource> SettingsOptionSnapshot() { return std::make_shared<TSnapshotOptionSource>(); }
