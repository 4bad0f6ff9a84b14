// policy_templates.cpp - writes the ADMX and ADML of the policies from kSettingsFields (see
// policy_templates.h).
#include "policy_templates.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "log/log_format.h"
#include "settings_fields.h"

namespace {

constexpr char kNamespace[] = "Orrindale.Policies.Glimmerfall";
constexpr char kPrefix[] = "glimmerfall";
constexpr char kCategory[] = "Glimmerfall";
constexpr char kSupportedOn[] = "SUPPORTED_Windows10_x64";
constexpr char kSchema[] = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions";

// Text as XML character data or an attribute's value.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}
std::string Escaped(const wchar_t* text) { return Escaped(Utf8FromWide(text)); }

std::string NameOf(const SettingsField& field) { return Utf8FromWide(field.name); }

// The row's default as the policy writes it: a percentage, a list's entry, 0 or 1, a number.
uint32_t PolicyDefaultOf(const SettingsField& field)
{
    const Settings defaults;
    switch (field.kind) {
    case FieldKind::Double: return static_cast<uint32_t>(std::lround(defaults.*field.real * kPolicyPercentScale));
    case FieldKind::Int32:
        return PolicyFormOf(field) == PolicyForm::Switch ? (defaults.*field.integer != 0 ? 1u : 0u)
                                                         : static_cast<uint32_t>(defaults.*field.integer);
    case FieldKind::Text: break;
    }
    return 0;
}

// What the explanation adds to the row's own words: the values the policy takes and the default.
std::string RangeSentence(const SettingsField& field)
{
    const PolicyNumberRange range = PolicyRangeOf(field);
    const std::string bounds = "From " + std::to_string(range.minimum) + " to " + std::to_string(range.maximum);
    const uint32_t value = PolicyDefaultOf(field);
    switch (PolicyFormOf(field)) {
    case PolicyForm::Percentage: return bounds + " (per cent); the default is " + std::to_string(value) + ".";
    case PolicyForm::Number: return bounds + "; the default is " + std::to_string(value) + ".";
    case PolicyForm::List: return "The default is " + Utf8FromWide(field.labels[value]) + ".";
    case PolicyForm::Switch:
        return std::string("Enabled turns it on, disabled turns it off; the default is ") + (value ? "on." : "off.");
    case PolicyForm::Text:
        return "At most " + std::to_string(field.maxUnits) + " characters; the default is empty.";
    }
    return "";
}

std::string Explanation(const SettingsField& field)
{
    return Utf8FromWide(field.policyHelp) + "\n\n" + RangeSentence(field) +
           "\n\nThe computer's policy wins over the user's policy, which wins over the user's own choice. Not "
           "configured, the user's own choice counts; a policy never changes the user's own stored value.";
}

void AppendPolicy(std::string& admx, const SettingsField& field)
{
    const std::string name = NameOf(field);
    const PolicyForm form = PolicyFormOf(field);
    const PolicyNumberRange range = PolicyRangeOf(field);
    admx += "    <policy name=\"" + name + "\" class=\"Both\" displayName=\"$(string." + name +
            ")\" explainText=\"$(string." + name + "_Help)\" key=\"" + Escaped(kPolicyKeyPath) + "\"";
    if (form == PolicyForm::Switch)
        admx += " valueName=\"" + name + "\"";
    else
        admx += " presentation=\"$(presentation." + name + ")\"";
    admx += ">\n";
    admx += std::string("      <parentCategory ref=\"") + kCategory + "\" />\n";
    admx += std::string("      <supportedOn ref=\"") + kSupportedOn + "\" />\n";
    switch (form) {
    case PolicyForm::Switch:
        admx += "      <enabledValue>\n        <decimal value=\"1\" />\n      </enabledValue>\n";
        admx += "      <disabledValue>\n        <decimal value=\"0\" />\n      </disabledValue>\n";
        break;
    case PolicyForm::Percentage:
    case PolicyForm::Number:
        admx += "      <elements>\n        <decimal id=\"" + name + "\" valueName=\"" + name + "\" minValue=\"" +
                std::to_string(range.minimum) + "\" maxValue=\"" + std::to_string(range.maximum) +
                "\" required=\"true\" />\n      </elements>\n";
        break;
    case PolicyForm::List:
        admx += "      <elements>\n        <enum id=\"" + name + "\" valueName=\"" + name + "\" required=\"true\">\n";
        for (int32_t entry = 0; entry < field.choiceCount; ++entry) {
            admx += "          <item displayName=\"$(string." + name + "_" + std::to_string(entry) + ")\">\n";
            admx += "            <value>\n              <decimal value=\"" + std::to_string(entry) +
                    "\" />\n            </value>\n          </item>\n";
        }
        admx += "        </enum>\n      </elements>\n";
        break;
    case PolicyForm::Text:
        admx += "      <elements>\n        <text id=\"" + name + "\" valueName=\"" + name + "\" maxLength=\"" +
                std::to_string(field.maxUnits) + "\" />\n      </elements>\n";
        break;
    }
    admx += "    </policy>\n";
}

void AppendString(std::string& adml, const std::string& id, const std::string& text)
{
    adml += "      <string id=\"" + id + "\">" + Escaped(text) + "</string>\n";
}

void AppendPresentation(std::string& adml, const SettingsField& field)
{
    const std::string name = NameOf(field);
    const std::string label = Escaped(field.policyTitle);
    const std::string value = std::to_string(PolicyDefaultOf(field));
    std::string control;
    switch (PolicyFormOf(field)) {
    case PolicyForm::Switch: return; // enabled or disabled says it all
    case PolicyForm::Percentage:
    case PolicyForm::Number:
        control = "<decimalTextBox refId=\"" + name + "\" defaultValue=\"" + value + "\" spinStep=\"1\">" + label +
                  "</decimalTextBox>";
        break;
    case PolicyForm::List:
        control = "<dropdownList refId=\"" + name + "\" defaultItem=\"" + value + "\" noSort=\"true\">" + label +
                  "</dropdownList>";
        break;
    case PolicyForm::Text:
        control = "<textBox refId=\"" + name + "\">\n          <label>" + label + "</label>\n        </textBox>";
        break;
    }
    adml += "      <presentation id=\"" + name + "\">\n        " + control + "\n      </presentation>\n";
}

} // namespace

PolicyTemplates MakePolicyTemplates(const std::string& revision)
{
    const std::string rootAttributes = "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" revision=\"" +
                                       Escaped(revision) + "\" schemaVersion=\"1.0\" xmlns=\"" + kSchema + "\"";
    PolicyTemplates templates;
    std::string& admx = templates.admx;
    admx = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    admx += "<!-- Generated from Glimmerfall's settings table by tools/make_policy_templates. Do not edit. -->\n";
    admx += "<policyDefinitions " + rootAttributes + ">\n";
    admx += std::string("  <policyNamespaces>\n    <target prefix=\"") + kPrefix + "\" namespace=\"" + kNamespace +
            "\" />\n  </policyNamespaces>\n";
    admx += "  <resources minRequiredRevision=\"" + Escaped(revision) + "\" />\n";
    admx += std::string("  <supportedOn>\n    <definitions>\n      <definition name=\"") + kSupportedOn +
            "\" displayName=\"$(string." + kSupportedOn + ")\" />\n    </definitions>\n  </supportedOn>\n";
    admx += std::string("  <categories>\n    <category name=\"") + kCategory + "\" displayName=\"$(string." +
            kCategory + ")\" explainText=\"$(string." + kCategory + "_Help)\" />\n  </categories>\n";
    admx += "  <policies>\n";
    for (const SettingsField& field : kSettingsFields)
        AppendPolicy(admx, field);
    admx += "  </policies>\n</policyDefinitions>\n";

    std::string& adml = templates.adml;
    adml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    adml += "<!-- Generated from Glimmerfall's settings table by tools/make_policy_templates. Do not edit. -->\n";
    adml += "<policyDefinitionResources " + rootAttributes + ">\n";
    adml += "  <displayName>Glimmerfall</displayName>\n";
    adml += "  <description>The settings of the Glimmerfall screen saver, set by the organisation.</description>\n";
    adml += "  <resources>\n    <stringTable>\n";
    AppendString(adml, kCategory, "Glimmerfall");
    AppendString(adml, std::string(kCategory) + "_Help",
                 "The settings of the Glimmerfall screen saver. Which screen saver runs, after how long and whether "
                 "it locks are Windows' own policies (Control Panel, Personalization).");
    AppendString(adml, kSupportedOn, "Windows 10 and later, 64-bit");
    for (const SettingsField& field : kSettingsFields) {
        const std::string name = NameOf(field);
        AppendString(adml, name, Utf8FromWide(field.policyTitle));
        AppendString(adml, name + "_Help", Explanation(field));
        for (int32_t entry = 0; PolicyFormOf(field) == PolicyForm::List && entry < field.choiceCount; ++entry)
            AppendString(adml, name + "_" + std::to_string(entry), Utf8FromWide(field.labels[entry]));
    }
    adml += "    </stringTable>\n    <presentationTable>\n";
    for (const SettingsField& field : kSettingsFields)
        AppendPresentation(adml, field);
    adml += "    </presentationTable>\n  </resources>\n</policyDefinitionResources>\n";
    return templates;
}
