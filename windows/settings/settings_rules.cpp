// settings_rules.cpp - acceptance, layering and clamping of stored settings, and what Save writes
// (see settings_rules.h).
#include "settings_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/gfutf16.h"
#include "log/log_format.h"
#include "log/log_lines.h"

// An unknown choice falls back to the first: the Matrix glyphs, green, each monitor its own rain,
// up to 60 frames a second.
static_assert(GF_ENCODING_MATRIX == 0 && GF_PALETTE_GREEN == 0 && kMonitorsEachOwnRain == 0 &&
                  GF_FRAME_RATE_UP_TO_60 == 0,
              "the first choice of every combo box is value 0");

namespace {

ValueOutcome NothingTaken(const StoredValue& stored)
{
    return stored.read || stored.failed ? ValueOutcome::Refused : ValueOutcome::Missing;
}

} // namespace

ValueOutcome ApplyStoredDouble(const StoredValue& stored, double& field, bool percentTaken)
{
    if (stored.read && percentTaken && stored.type == kStoredDwordType && stored.size == sizeof(uint32_t)) {
        uint32_t percent;
        std::memcpy(&percent, stored.bytes, sizeof percent);
        field = percent / static_cast<double>(kPolicyPercentScale);
        return ValueOutcome::Taken;
    }
    if (!stored.read || stored.type != kStoredBinaryType || stored.size != sizeof(double))
        return NothingTaken(stored);
    double value;
    std::memcpy(&value, stored.bytes, sizeof value);
    if (std::isnan(value))
        return ValueOutcome::Refused;
    field = value;
    return ValueOutcome::Taken;
}

ValueOutcome ApplyStoredInt32(const StoredValue& stored, int32_t& field)
{
    if (!stored.read || stored.type != kStoredDwordType || stored.size != sizeof(int32_t))
        return NothingTaken(stored);
    std::memcpy(&field, stored.bytes, sizeof field);
    return ValueOutcome::Taken;
}

namespace {

std::string RegistryTypeName(uint32_t type)
{
    static const char* const kNames[] = {
        "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN",
        "REG_LINK", "REG_MULTI_SZ", "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
        "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD",
    };
    if (type < std::size(kNames))
        return kNames[type];
    return FormatLogText(LOG_SETTINGS_UNNAMED_TYPE, type);
}

} // namespace

StoredText ReadStoredText(const wchar_t* name, const std::string& keyName, const RawValueQuery& query,
                          std::string& logLine)
{
    const std::string shownName = Utf8FromWide(name);
    StoredText stored;
    std::vector<unsigned char> buffer(sizeof(SettingsText));
    for (int attempt = 0; attempt < kTextReadAttempts; ++attempt) {
        const RawAnswer answer = query(buffer.data(), static_cast<uint32_t>(buffer.size()));
        switch (answer.status) {
        case RawAnswer::Status::Missing:
            return stored;
        case RawAnswer::Status::Failed:
            stored.failed = true;
            logLine = FormatLogText(LOG_SETTINGS_VALUE_UNREADABLE, shownName.c_str(), keyName.c_str(), answer.error);
            return stored;
        case RawAnswer::Status::Read:
            stored.read = true;
            stored.type = answer.type;
            buffer.resize(std::min<std::size_t>(answer.size, buffer.size()));
            stored.bytes = std::move(buffer);
            return stored;
        case RawAnswer::Status::MoreData:
            break;
        }
        if (answer.type != kStoredTextType) {
            stored.read = true; // its type is refused whatever it holds
            stored.type = answer.type;
            return stored;
        }
        if (answer.size > kTextReadLimitBytes) {
            stored.failed = true;
            logLine = FormatLogText(LOG_SETTINGS_TEXT_TOO_LARGE, shownName.c_str(), keyName.c_str(), answer.size,
                                    kTextReadLimitBytes);
            return stored;
        }
        // A size no larger than the buffer cannot be true of a value that did not fit it.
        buffer.resize(std::max<std::size_t>(answer.size, buffer.size() + 2));
    }
    stored.failed = true;
    logLine = FormatLogText(LOG_SETTINGS_TEXT_GROWING, shownName.c_str(), keyName.c_str());
    return stored;
}

std::size_t TextUnitsKept(const uint16_t* units, std::size_t length, std::size_t maxUnits)
{
    if (length <= maxUnits)
        return length;
    if (maxUnits == 0)
        return 0;
    // The last kept unit may not be the first half of a pair whose second half is cut off.
    const uint16_t last = units[maxUnits - 1];
    const uint16_t next = units[maxUnits];
    const bool splitsAPair = gf_is_high_surrogate(last) && gf_is_low_surrogate(next);
    return splitsAPair ? maxUnits - 1 : maxUnits;
}

TextLoad ApplyStoredText(const StoredText& stored, SettingsText& field, std::size_t maxUnits)
{
    TextLoad load;
    load.maxUnits = maxUnits;
    if (!stored.read)
        return load;
    load.type = stored.type;
    if (stored.type != kStoredTextType) {
        load.outcome = TextLoad::Outcome::WrongType;
        return load;
    }
    // Whole units only; the registry promises neither a terminating zero nor an even byte count.
    const std::size_t wholeUnits = stored.bytes.size() / sizeof(uint16_t);
    std::vector<uint16_t> units(wholeUnits);
    if (wholeUnits > 0)
        std::memcpy(units.data(), stored.bytes.data(), wholeUnits * sizeof(uint16_t));
    std::size_t length = 0;
    while (length < wholeUnits && units[length] != 0)
        ++length;

    load.storedUnits = length;
    load.keptUnits = TextUnitsKept(units.data(), length, maxUnits);
    load.outcome = load.keptUnits == length ? TextLoad::Outcome::Taken : TextLoad::Outcome::Shortened;
    std::memset(field, 0, sizeof(SettingsText));
    if (load.keptUnits > 0)
        std::memcpy(field, units.data(), load.keptUnits * sizeof(uint16_t));
    return load;
}

std::string TextLoadLogLine(const wchar_t* name, const std::string& keyName, const TextLoad& load)
{
    const std::string shownName = Utf8FromWide(name);
    switch (load.outcome) {
    case TextLoad::Outcome::KeptDefault:
    case TextLoad::Outcome::Taken:
        break;
    case TextLoad::Outcome::WrongType:
        return FormatLogText(LOG_SETTINGS_TEXT_WRONG_TYPE, shownName.c_str(), keyName.c_str(),
                             RegistryTypeName(load.type).c_str());
    case TextLoad::Outcome::Shortened:
        return FormatLogText(LOG_SETTINGS_TEXT_SHORTENED, shownName.c_str(), keyName.c_str(), load.storedUnits,
                             load.maxUnits, load.keptUnits);
    }
    return "";
}

std::vector<uint16_t> StoredTextOf(const SettingsText& field, std::size_t maxUnits)
{
    std::size_t length = 0;
    while (length < std::size(field) && field[length] != 0)
        ++length;
    std::vector<uint16_t> units(field, field + TextUnitsKept(field, length, maxUnits));
    units.push_back(0);
    return units;
}

namespace {

// Why a number was refused, naming the value and its key.
std::string RefusedNumberLine(const SettingsField& field, const std::string& keyName, const StoredValue& stored,
                              bool percentTaken)
{
    const std::string name = Utf8FromWide(field.name);
    if (stored.failed && stored.error != 0)
        return FormatLogText(LOG_SETTINGS_VALUE_UNREADABLE, name.c_str(), keyName.c_str(), stored.error);
    const bool isDouble = field.kind == FieldKind::Double;
    if (isDouble && stored.read && stored.type == kStoredBinaryType && stored.size == sizeof(double))
        return FormatLogText(LOG_SETTINGS_NOT_A_NUMBER, name.c_str(), keyName.c_str());
    const char* expected = !isDouble      ? LOG_SETTINGS_EXPECT_DWORD
                           : percentTaken ? LOG_SETTINGS_EXPECT_DOUBLE_OR_PERCENT
                                          : LOG_SETTINGS_EXPECT_DOUBLE;
    return FormatLogText(LOG_SETTINGS_NUMBER_WRONG_TYPE, name.c_str(), keyName.c_str(),
                         RegistryTypeName(stored.type).c_str(), stored.size, expected);
}

// What one layer's value did to its field: a text cut short is taken, but not whole.
struct LayerValue {
    ValueOutcome outcome = ValueOutcome::Missing;
    bool whole = true;
};

// One layer's value of one field applied over the layers below, with the log's line for what is
// refused or cut short.
LayerValue ApplyLayerValue(const SettingsField& field, const StoredLayer& layer, Settings& settings,
                           const DecodeLog& log)
{
    auto say = [&log](const std::string& line) {
        if (!line.empty() && log)
            log(line);
    };
    if (field.kind == FieldKind::Text) {
        const StoredText stored = layer.textQuery(field.name);
        const TextLoad load = ApplyStoredText(stored, settings.*field.text, static_cast<std::size_t>(field.maxUnits));
        say(TextLoadLogLine(field.name, layer.keyName, load));
        switch (load.outcome) {
        case TextLoad::Outcome::KeptDefault: return {stored.failed ? ValueOutcome::Refused : ValueOutcome::Missing};
        case TextLoad::Outcome::WrongType: return {ValueOutcome::Refused};
        case TextLoad::Outcome::Taken: break;
        case TextLoad::Outcome::Shortened: return {ValueOutcome::Taken, false};
        }
        return {ValueOutcome::Taken};
    }
    const StoredValue stored = layer.query(field.name, StoredSizeOf(field));
    const bool percentTaken = IsPolicyLayer(layer.layer);
    const ValueOutcome outcome = field.kind == FieldKind::Double
                                     ? ApplyStoredDouble(stored, settings.*field.real, percentTaken)
                                     : ApplyStoredInt32(stored, settings.*field.integer);
    if (outcome == ValueOutcome::Refused)
        say(RefusedNumberLine(field, layer.keyName, stored, percentTaken));
    return {outcome};
}

} // namespace

DecodedSettings DecodeSettingsLayers(const std::vector<StoredLayer>& layers, const DecodeLog& log)
{
    // Lowest first, whatever order they come in: each value taken replaces the one below.
    std::vector<const StoredLayer*> ordered;
    for (const StoredLayer& layer : layers)
        ordered.push_back(&layer);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const StoredLayer* a, const StoredLayer* b) { return a->layer < b->layer; });

    DecodedSettings decoded;
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        const SettingsField& field = kSettingsFields[row];
        FieldSource& source = decoded.sources.fields[row];
        for (const StoredLayer* layer : ordered) {
            const bool userLayer = layer->layer == SettingsLayer::User;
            if (!layer->readable) {
                source.userValueNotLoaded = source.userValueNotLoaded || userLayer;
                continue;
            }
            const LayerValue value = ApplyLayerValue(field, *layer, decoded.settings, log);
            if (value.outcome == ValueOutcome::Taken)
                source.layer = layer->layer;
            if (userLayer && (value.outcome == ValueOutcome::Refused || !value.whole))
                source.userValueNotLoaded = true;
        }
    }
    decoded.settings = ClampSettings(decoded.settings);
    return decoded;
}

Settings DecodeStoredSettings(const StoredValueQuery& query, const StoredTextQuery& textQuery, const DecodeLog& log)
{
    StoredLayer user;
    user.keyName = "HKCU\\" + Utf8FromWide(kSettingsKeyPath);
    user.query = query;
    user.textQuery = textQuery;
    return DecodeSettingsLayers({user}, log).settings;
}

std::vector<std::string> PolicyLogLines(const SettingsSources& sources)
{
    const struct {
        SettingsLayer layer;
        const char* line;
    } policies[] = {
        {SettingsLayer::MachinePolicy, LOG_POLICY_SET_BY_MACHINE},
        {SettingsLayer::UserPolicy, LOG_POLICY_SET_BY_USER},
    };
    std::vector<std::string> lines;
    for (const auto& policy : policies) {
        std::string names;
        for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
            if (sources.fields[row].layer != policy.layer)
                continue;
            names += (names.empty() ? "" : ", ") + Utf8FromWide(kSettingsFields[row].name);
        }
        if (!names.empty())
            lines.push_back(FormatLogText(policy.line, names.c_str()));
    }
    return lines;
}

namespace {

// Whether the field holds the same value in both records: a number's bits, a text up to its zero.
bool SameValue(const SettingsField& field, const Settings& a, const Settings& b)
{
    if (field.kind == FieldKind::Text) {
        const std::size_t maxUnits = static_cast<std::size_t>(field.maxUnits);
        return StoredTextOf(a.*field.text, maxUnits) == StoredTextOf(b.*field.text, maxUnits);
    }
    return std::memcmp(StoredBytesOf(field, a), StoredBytesOf(field, b), StoredSizeOf(field)) == 0;
}

} // namespace

std::array<bool, kSettingsRecordFieldCount> FieldsToSave(const Settings& edited, const Settings& loaded,
                                                         const SettingsSources& sources)
{
    std::array<bool, kSettingsRecordFieldCount> save{};
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        const FieldSource& source = sources.fields[row];
        if (IsPolicyLayer(source.layer))
            continue;
        save[row] = !source.userValueNotLoaded || !SameValue(kSettingsFields[row], edited, loaded);
    }
    return save;
}

namespace {

double ClampUnit(double value)
{
    if (value < 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value;
}

} // namespace

Settings ClampSettings(Settings settings)
{
    for (const SettingsField& field : kSettingsFields) {
        switch (field.range) {
        case FieldRange::Any:
            break;
        case FieldRange::Unit:
            settings.*field.real = ClampUnit(settings.*field.real);
            break;
        case FieldRange::Choice: {
            int32_t& value = settings.*field.integer;
            if (value < 0 || value >= field.choiceCount)
                value = 0;
            break;
        }
        case FieldRange::Rgb:
            settings.*field.integer &= 0x00FFFFFF;
            break;
        case FieldRange::Count:
            settings.*field.integer = std::clamp(settings.*field.integer, 0, field.maximum);
            break;
        }
    }
    return settings;
}
