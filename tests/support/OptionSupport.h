// An option source kept in memory, so that readers and writers are handed options in tests
// without a settings store.
#pragma once

#include "core/uOptionSource.h"
#include "formats/uConvertBase.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

class TMemoryOptionSource final : public IOptionSource {
public:
    bool ReadBool(const QString& section, const QString& key, bool fallback) const override
    {
        return ReadInteger(section, key, fallback) != 0;
    }
    int ReadInteger(const QString& section, const QString& key, int fallback) const override
    {
        const auto found = FValues.find({section, key});
        return found == FValues.end() ? fallback : found->second;
    }
    void WriteBool(const QString& section, const QString& key, bool value) const override
    {
        FValues[{section, key}] = value ? 1 : 0;
    }
    void WriteInteger(const QString& section, const QString& key, int value) const override
    {
        FValues[{section, key}] = value;
    }
    int Precision() const override { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }

private:
    // Written through a const source as the settings store is.
    mutable std::map<std::pair<QString, QString>, int> FValues;
    int FPrecision = 5;
};

// A fresh in-memory source: every option at its default and the precision 5, as a clean settings
// store gives them. Conversions are handed what it keeps.
class TMemoryOptions {
public:
    TMemoryOptions() = default;
    TMemoryOptions(const TMemoryOptions&) = delete;
    TMemoryOptions& operator=(const TMemoryOptions&) = delete;

    // What Source keeps for the writer / reader of the extension and format.
    TConversionOptions Writer(const QString& extension, const QString& formatID = QString()) const
    {
        return TConvertToBase::OptionsFor(extension, formatID, Source);
    }
    TConversionOptions Reader(const QString& extension, const QString& formatID = QString()) const
    {
        return TConvertFromBase::OptionsFor(extension, formatID, Source);
    }
    // Hands the converter what Source keeps for it.
    template <typename T> T& Hand(T& converter) const
    {
        converter.UseOptions(converter.TakeOptions(Source));
        return converter;
    }

    TMemoryOptionSource Source;
};

// A fixture whose tests each start with fresh options.
class MemoryOptionsTest : public ::testing::Test {
protected:
    TMemoryOptions Options;
};
