// settings_rules.h - the rules of the settings store that need no registry: which stored value is
// taken for a field, how a text is read whole within a bound and cut to its field, the layers a
// field's value comes from (the machine's policy over the user's policy over the user's own value
// over the default) and what a load reports of them, what Save may write, and the ranges a loaded
// record is clamped to. The fields, their value names and ranges are the rows of kSettingsFields
// (settings_fields.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "settings_fields.h"

// The registry's type numbers for the three kinds of stored value.
constexpr uint32_t kStoredBinaryType = 3; // REG_BINARY: the doubles, 8 raw little-endian bytes
constexpr uint32_t kStoredDwordType = 4;  // REG_DWORD: the 32-bit integers
constexpr uint32_t kStoredTextType = 1;   // REG_SZ: the texts

// The registry type and byte count a field is stored with.
constexpr uint32_t StoredTypeOf(const SettingsField& field)
{
    switch (field.kind) {
    case FieldKind::Double: return kStoredBinaryType;
    case FieldKind::Int32: return kStoredDwordType;
    case FieldKind::Text: break;
    }
    return kStoredTextType;
}
// For a text, the most it can hold (its terminating zero included).
constexpr uint32_t StoredSizeOf(const SettingsField& field)
{
    switch (field.kind) {
    case FieldKind::Double: return sizeof(double);
    case FieldKind::Int32: return sizeof(int32_t);
    case FieldKind::Text: break;
    }
    return sizeof(SettingsText);
}
// Where the field's value lies in `settings`: its StoredSizeOf(field) bytes (a number is written as
// they are, a text as StoredTextOf gives it).
inline const void* StoredBytesOf(const SettingsField& field, const Settings& settings)
{
    if (field.kind == FieldKind::Double)
        return &(settings.*field.real);
    if (field.kind == FieldKind::Text)
        return &(settings.*field.text);
    return &(settings.*field.integer);
}

// One number as the registry delivered it into a buffer of 8 (double) or 4 (integer) bytes.
struct StoredValue {
    bool read = false;   // the query succeeded
    bool failed = false; // the value is there but was not delivered: longer than the buffer (its type
                         // and size are then known), or refused by the registry (error)
    long error = 0;      // failed: the registry's error code, 0 for a value longer than the buffer
    uint32_t type = 0;
    uint32_t size = 0;   // bytes delivered, or the value's size when it did not fit
    unsigned char bytes[8] = {};
};

// What applying one stored value did to its field.
enum class ValueOutcome {
    Missing, // nothing stored: the field keeps its value
    Taken,   // the field holds the stored value
    Refused, // something is stored but is not the field's kind of value: the field keeps its value
};

// Takes a double only from a REG_BINARY of exactly 8 bytes that is a number, or, with
// `percentTaken` (a policy key), from a REG_DWORD of 4 bytes read as a whole percentage (value /
// kPolicyPercentScale); otherwise the field keeps its value. A NaN would pass the range clamp
// unchanged, so it is refused here.
ValueOutcome ApplyStoredDouble(const StoredValue& stored, double& field, bool percentTaken = false);

// Takes an integer only from a REG_DWORD of 4 bytes; a shorter one is refused rather than mixed
// with the field's previous bytes.
ValueOutcome ApplyStoredInt32(const StoredValue& stored, int32_t& field);

// One text value as the registry delivered it: every byte it holds, however many (the store bounds
// how much it reads; nothing here trusts a size beyond the bytes themselves).
struct StoredText {
    bool read = false;   // the query succeeded
    bool failed = false; // the value is there but could not be read whole (the reason is logged)
    uint32_t type = 0;
    std::vector<unsigned char> bytes;
};

// One query of a value into `capacity` bytes at `buffer`, answered as RegQueryValueExW would.
struct RawAnswer {
    enum class Status { Read, MoreData, Missing, Failed };
    Status status = Status::Missing;
    uint32_t type = 0;
    uint32_t size = 0; // Read: the bytes delivered; MoreData: the value's size at that moment
    long error = 0;    // Failed: the registry's error code
};
using RawValueQuery = std::function<RawAnswer(unsigned char* buffer, uint32_t capacity)>;

// The largest text read: far beyond anything typed, small enough to allocate without harm.
constexpr uint32_t kTextReadLimitBytes = 16u << 20;
// Queries of a text that grows between them before it counts as unreadable.
constexpr int kTextReadAttempts = 4;

// Reads a text value whole: into a buffer the size of a text field first, then, for a longer value,
// into one of the size the registry reported, again while the value grows between two queries (at
// most kTextReadAttempts queries), never more than kTextReadLimitBytes. A value of another type is
// not read further than the first query: its type is what counts. A value that cannot be read gives
// read == false and, unless it is simply missing, failed == true and the reason in `logLine`, which
// names the value and `keyName` (the key as the log shows it).
StoredText ReadStoredText(const wchar_t* name, const std::string& keyName, const RawValueQuery& query,
                          std::string& logLine);

// How many of the first `length` units of `units` a text field that keeps `maxUnits` (less than
// its array) keeps: all of them up to maxUnits, never ending between the two halves of a surrogate
// pair.
std::size_t TextUnitsKept(const uint16_t* units, std::size_t length, std::size_t maxUnits);

// What loading a stored text did, for the log.
struct TextLoad {
    enum class Outcome {
        KeptDefault, // nothing was read (no value): the field keeps its value
        Taken,       // the whole text
        WrongType,   // not a REG_SZ: the field keeps its value
        Shortened,   // longer than the field: its first TextUnitsKept units
    };
    Outcome outcome = Outcome::KeptDefault;
    uint32_t type = 0;          // the stored type
    std::size_t storedUnits = 0; // the text's length, up to its first zero or its end
    std::size_t keptUnits = 0;
    std::size_t maxUnits = 0;    // the most the field keeps
};

// Takes a text only from a REG_SZ: UTF-16 units up to the first zero or the last whole unit (an odd
// last byte is no unit), at most TextUnitsKept of them (`maxUnits` is the field's row's); the rest of
// the field is zeroed. Any other type, or a failed query, leaves the field as it was.
TextLoad ApplyStoredText(const StoredText& stored, SettingsText& field, std::size_t maxUnits);

// The log line for a text load that loses something stored (a wrong type, a text cut short), naming
// the value and its key; empty when there is nothing to say.
std::string TextLoadLogLine(const wchar_t* name, const std::string& keyName, const TextLoad& load);

// A text field as the store writes it: its units up to the zero (at most TextUnitsKept of them, with
// the field's row's `maxUnits`) and one terminating zero, as REG_SZ wants.
std::vector<uint16_t> StoredTextOf(const SettingsText& field, std::size_t maxUnits);

// Reads one stored value by name into a buffer of `capacity` bytes (8 or 4), as the registry would:
// a longer value fails the query.
using StoredValueQuery = std::function<StoredValue(const wchar_t* name, uint32_t capacity)>;
// Reads one stored text by name, whole.
using StoredTextQuery = std::function<StoredText(const wchar_t* name)>;
// Receives each log line the decoding has (a value refused, a text cut short).
using DecodeLog = std::function<void(const std::string& line)>;

// ---- layers ------------------------------------------------------------------------------------

// Where a field's value can come from, lowest first; the highest layer that holds a value the
// field takes wins.
enum class SettingsLayer : uint8_t {
    Default,       // the record's own default
    User,          // the user's own value, HKCU\Software\Orrindale\Glimmerfall
    UserPolicy,    // the user's policy, HKCU\Software\Policies\Orrindale\Glimmerfall
    MachinePolicy, // the machine's policy, HKLM\Software\Policies\Orrindale\Glimmerfall
};
constexpr bool IsPolicyLayer(SettingsLayer layer)
{
    return layer == SettingsLayer::UserPolicy || layer == SettingsLayer::MachinePolicy;
}

// Where one field of a loaded record came from.
struct FieldSource {
    SettingsLayer layer = SettingsLayer::Default; // whose value the field holds
    // The user's key holds something for the field that did not load whole (another type or size,
    // not a number, unreadable, a text cut short, or the key itself unreadable): Save leaves it as
    // stored unless the user changes the field.
    bool userValueNotLoaded = false;
};

// Where every field of a loaded record came from, by row of kSettingsFields. A default-constructed
// one describes a record that came from no registry at all: every field the user's to save.
struct SettingsSources {
    std::array<FieldSource, kSettingsRecordFieldCount> fields{};
};

// One key of the registry as the store found it.
struct StoredLayer {
    SettingsLayer layer = SettingsLayer::User;
    std::string keyName;   // as the log shows it: "HKCU\Software\Orrindale\Glimmerfall"
    bool readable = true;  // false: the key is there but cannot be read, and nothing of it counts
    StoredValueQuery query;
    StoredTextQuery textQuery;
};

// A record decoded from its layers, and where each field came from.
struct DecodedSettings {
    Settings settings;
    SettingsSources sources;
};

// The whole record from the keys the store found (a missing key is no layer): every field of
// kSettingsFields, in table order, starting from the defaults; the layers are read lowest first and
// each value a field takes (the Apply rules above; a double also as a percentage in a policy key)
// replaces the one below, then the record is clamped. A value refused in any layer is logged with
// its key, and the layer below stands. An unreadable user key marks every field's user value as not
// loaded.
DecodedSettings DecodeSettingsLayers(const std::vector<StoredLayer>& layers, const DecodeLog& log = nullptr);

// The user's key alone (HKCU\Software\Orrindale\Glimmerfall): DecodeSettingsLayers' record.
Settings DecodeStoredSettings(const StoredValueQuery& query, const StoredTextQuery& textQuery,
                              const DecodeLog& log = nullptr);

// The lines the log gets once per run about the settings a policy sets: one for the machine's
// policy, then one for the user's, each naming its fields' values in table order; none without a
// policy.
std::vector<std::string> PolicyLogLines(const SettingsSources& sources);

// Which rows Save writes into the user's key, from the record the user saves (`edited`) and the one
// loaded with `sources`: every row but one a policy sets (the user's own value stays as it is
// stored under the policy) and one whose stored value did not load, unless the user changed it.
std::array<bool, kSettingsRecordFieldCount> FieldsToSave(const Settings& edited, const Settings& loaded,
                                                         const SettingsSources& sources);

// The ranges after loading, by each field's FieldRange: the four doubles into [0, 1], encoding
// 0..6, palette 0..5, monitors, frameRate and clock 0..2 (anything else becomes 0), customColor keeps
// only its 0x00RRGGBB bits, blankAfterMinutes is brought into 0..1440. The switches keep whatever
// integer was stored.
Settings ClampSettings(Settings settings);
