// policy_templates_test.cpp - the administrative templates (Glimmerfall.admx, en-US/Glimmerfall.adml)
// read back as XML and held to the rules of Group Policy and of Intune's import of custom templates,
// and to the settings table: one policy per row, in the row's form, with the row's range, labels
// and words, writing values the store takes as they are.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "log/log_format.h"
#include "settings/policy_templates.h"
#include "settings/settings_fields.h"
#include "settings/settings_rules.h"
#include "xml_reader.h"

namespace {

constexpr char kSchema[] = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions";

// The templates, read once.
struct ReadTemplates {
    PolicyTemplates text = MakePolicyTemplates("1.0");
    XmlDocument admx = ReadXml(text.admx);
    XmlDocument adml = ReadXml(text.adml);
};
const ReadTemplates& Templates()
{
    static const ReadTemplates templates;
    return templates;
}

// The ids inside "$(kind.id)" references in every attribute of the document.
std::vector<std::string> References(const XmlElement& root, const std::string& kind)
{
    std::vector<std::string> ids;
    const std::string open = "$(" + kind + ".";
    root.ForEach([&](const XmlElement& element) {
        for (const auto& attribute : element.attributes) {
            const std::string& value = attribute.second;
            if (value.compare(0, open.size(), open) == 0 && value.back() == ')')
                ids.push_back(value.substr(open.size(), value.size() - open.size() - 1));
        }
    });
    return ids;
}

// The ADML's string table and presentation table, by id.
std::map<std::string, std::string> Strings(const XmlElement& adml)
{
    std::map<std::string, std::string> strings;
    for (const XmlElement* string : adml.Child("resources")->Child("stringTable")->Children("string"))
        strings[string->AttributeOr("id")] = string->text;
    return strings;
}
std::map<std::string, const XmlElement*> Presentations(const XmlElement& adml)
{
    std::map<std::string, const XmlElement*> presentations;
    for (const XmlElement* presentation :
         adml.Child("resources")->Child("presentationTable")->Children("presentation"))
        presentations[presentation->AttributeOr("id")] = presentation;
    return presentations;
}

std::vector<const XmlElement*> Policies(const XmlElement& admx)
{
    return admx.Child("policies")->Children("policy");
}

std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The reader the templates are checked with refuses what is not XML, so "well-formed" means it.
TEST(PolicyTemplates, TheXmlReaderRefusesMalformedText)
{
    const char* const malformed[] = {
        "",
        "<a>",
        "<a></b>",
        "<a><b></a></b>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=1/>",
        "<a x=\"<\"/>",
        "<a>&nbsp;</a>",
        "<a>fish & chips</a>",
        "<a/><b/>",
        "<a/>text",
        "<a><!-- a -- b --></a>",
        "<a><![CDATA[x]]></a>",
        "<a>]]></a>",
        "<a x=\"1\"y=\"2\"/>",
    };
    for (const char* text : malformed)
        EXPECT_EQ(ReadXml(text).root, nullptr) << text;
    const XmlDocument good = ReadXml("<?xml version=\"1.0\"?><!-- c --><a x='&lt;&#65;&#x42;'>t&amp;u<b/></a>\n");
    ASSERT_NE(good.root, nullptr) << good.error;
    EXPECT_EQ(good.root->AttributeOr("x"), "<AB");
    EXPECT_EQ(good.root->text, "t&u");
    EXPECT_EQ(good.root->children.size(), 1u);
}

// Both files are XML, of the Group Policy schema, small enough for Intune (1 MB each), and the same
// table gives the same bytes (the release is reproducible).
TEST(PolicyTemplates, AreWellFormedSmallAndReproducible)
{
    const ReadTemplates& templates = Templates();
    ASSERT_NE(templates.admx.root, nullptr) << templates.admx.error;
    ASSERT_NE(templates.adml.root, nullptr) << templates.adml.error;
    EXPECT_EQ(templates.admx.root->name, "policyDefinitions");
    EXPECT_EQ(templates.adml.root->name, "policyDefinitionResources");
    for (const XmlDocument* document : {&templates.admx, &templates.adml}) {
        EXPECT_EQ(document->root->AttributeOr("xmlns"), kSchema);
        EXPECT_EQ(document->root->AttributeOr("revision"), "1.0");
        EXPECT_EQ(document->root->AttributeOr("schemaVersion"), "1.0");
    }
    EXPECT_LT(templates.text.admx.size(), 1u << 20);
    EXPECT_LT(templates.text.adml.size(), 1u << 20);
    const PolicyTemplates again = MakePolicyTemplates("1.0");
    EXPECT_EQ(again.admx, templates.text.admx);
    EXPECT_EQ(again.adml, templates.text.adml);
}

// What Intune's import and the Group Policy editor need: a namespace with a prefix of its own and
// no other template to lean on (its own supported-on entry and category); every string and
// presentation the ADMX names is in the ADML, each id once; every element of a policy has its
// control in the policy's presentation and no control stands for nothing; no combo box (Intune
// refuses them); no text longer than Intune's 1023 characters; no key where an imported template
// may not write (System, Software\Microsoft, Software\Policies\Microsoft).
TEST(PolicyTemplates, KeepIntunesImportRules)
{
    const ReadTemplates& templates = Templates();
    ASSERT_NE(templates.admx.root, nullptr);
    ASSERT_NE(templates.adml.root, nullptr);
    const XmlElement& admx = *templates.admx.root;
    const XmlElement& adml = *templates.adml.root;

    const XmlElement* namespaces = admx.Child("policyNamespaces");
    ASSERT_NE(namespaces, nullptr);
    ASSERT_EQ(namespaces->Children("target").size(), 1u);
    const XmlElement& target = *namespaces->Child("target");
    EXPECT_EQ(target.AttributeOr("namespace"), "Orrindale.Policies.Glimmerfall");
    const std::string prefix = target.AttributeOr("prefix");
    EXPECT_FALSE(prefix.empty());
    EXPECT_EQ(prefix.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
              std::string::npos);
    EXPECT_TRUE(namespaces->Children("using").empty()) << "needs no other template";

    std::set<std::string> supported, categories;
    for (const XmlElement* definition : admx.Child("supportedOn")->Child("definitions")->Children("definition"))
        EXPECT_TRUE(supported.insert(definition->AttributeOr("name")).second);
    for (const XmlElement* category : admx.Child("categories")->Children("category"))
        EXPECT_TRUE(categories.insert(category->AttributeOr("name")).second);
    EXPECT_FALSE(supported.empty());

    std::set<std::string> stringIds, presentationIds;
    for (const XmlElement* string : adml.Child("resources")->Child("stringTable")->Children("string"))
        EXPECT_TRUE(stringIds.insert(string->AttributeOr("id")).second) << "string " << string->AttributeOr("id");
    for (const auto* presentation : adml.Child("resources")->Child("presentationTable")->Children("presentation"))
        EXPECT_TRUE(presentationIds.insert(presentation->AttributeOr("id")).second);
    for (const std::string& id : References(admx, "string"))
        EXPECT_EQ(stringIds.count(id), 1u) << "no string " << id;
    for (const std::string& id : References(admx, "presentation"))
        EXPECT_EQ(presentationIds.count(id), 1u) << "no presentation " << id;

    std::set<std::string> policyNames;
    const std::map<std::string, const XmlElement*> presentations = Presentations(adml);
    for (const XmlElement* policy : Policies(admx)) {
        const std::string name = policy->AttributeOr("name");
        SCOPED_TRACE(name);
        EXPECT_TRUE(policyNames.insert(name).second) << "a second policy of that name";
        ASSERT_NE(policy->Child("supportedOn"), nullptr);
        EXPECT_EQ(supported.count(policy->Child("supportedOn")->AttributeOr("ref")), 1u);
        ASSERT_NE(policy->Child("parentCategory"), nullptr);
        EXPECT_EQ(categories.count(policy->Child("parentCategory")->AttributeOr("ref")), 1u);
        const std::string key = LowerCase(policy->AttributeOr("key"));
        for (const char* forbidden : {"system\\", "software\\microsoft\\", "software\\policies\\microsoft\\"})
            EXPECT_NE(key.compare(0, std::strlen(forbidden), forbidden), 0) << key;

        // Element ids against the controls' refIds.
        std::set<std::string> elementIds, refIds;
        if (const XmlElement* elements = policy->Child("elements")) {
            for (const XmlElement& element : elements->children) {
                EXPECT_TRUE(elementIds.insert(element.AttributeOr("id")).second);
                if (element.name == "text") {
                    EXPECT_LE(std::atoi(element.AttributeOr("maxLength", "1023").c_str()), 1023);
                }
            }
        }
        const std::string presentation = policy->AttributeOr("presentation");
        if (!presentation.empty()) {
            const std::string id = presentation.substr(15, presentation.size() - 16); // $(presentation.id)
            ASSERT_EQ(presentations.count(id), 1u);
            for (const XmlElement& control : presentations.at(id)->children)
                EXPECT_TRUE(refIds.insert(control.AttributeOr("refId")).second);
        }
        EXPECT_EQ(elementIds, refIds) << "every element needs a control, every control an element";
    }
    adml.ForEach([](const XmlElement& element) { EXPECT_NE(LowerCase(element.name), "combobox"); });
    admx.ForEach([](const XmlElement& element) { EXPECT_NE(LowerCase(element.name), "combobox"); });
}

// The value a policy writes into the machine's policy key, read by the store with nothing else set.
DecodedSettings LoadedFromPolicy(const wchar_t* name, const StoredValue& value, const StoredText& text)
{
    StoredLayer machine;
    machine.layer = SettingsLayer::MachinePolicy;
    machine.keyName = "HKLM\\" + Utf8FromWide(kPolicyKeyPath);
    const std::wstring wanted = name;
    machine.query = [wanted, value](const wchar_t* asked, uint32_t) {
        return wanted == asked ? value : StoredValue();
    };
    machine.textQuery = [wanted, text](const wchar_t* asked) { return wanted == asked ? text : StoredText(); };
    return DecodeSettingsLayers({machine});
}
StoredValue Dword(uint32_t number)
{
    StoredValue value;
    value.read = true;
    value.type = kStoredDwordType;
    value.size = 4;
    std::memcpy(value.bytes, &number, 4);
    return value;
}

// Each row's policy, in table order, in the row's form: its range, its list's labels, its switch
// values, its text's length, its words and its default; and every value the policy can write
// (each end of a range, each entry of a list, enabled and disabled, the longest text) is one the
// store takes from a policy key and keeps as the policy set it.
TEST(PolicyTemplates, HoldOnePolicyPerRowOfTheSettingsTableInItsForm)
{
    const ReadTemplates& templates = Templates();
    ASSERT_NE(templates.admx.root, nullptr);
    ASSERT_NE(templates.adml.root, nullptr);
    const std::vector<const XmlElement*> policies = Policies(*templates.admx.root);
    const std::map<std::string, std::string> strings = Strings(*templates.adml.root);
    const std::map<std::string, const XmlElement*> presentations = Presentations(*templates.adml.root);
    ASSERT_EQ(policies.size(), std::size(kSettingsFields));
    const Settings defaults;

    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        const SettingsField& field = kSettingsFields[row];
        const std::string name = Utf8FromWide(field.name);
        const XmlElement& policy = *policies[row];
        SCOPED_TRACE(name);
        EXPECT_EQ(policy.AttributeOr("name"), name);
        EXPECT_EQ(policy.AttributeOr("class"), "Both") << "the machine's and the user's policy";
        EXPECT_EQ(policy.AttributeOr("key"), Utf8FromWide(kPolicyKeyPath));
        EXPECT_EQ(policy.Child("parentCategory")->AttributeOr("ref"), "Glimmerfall");
        const std::string title = strings.count(name) ? strings.at(name) : "";
        EXPECT_EQ(title, Utf8FromWide(field.policyTitle));
        const std::string help = Utf8FromWide(field.policyHelp);
        const std::string explain = strings.count(name + "_Help") ? strings.at(name + "_Help") : "";
        EXPECT_EQ(explain.compare(0, help.size(), help), 0) << explain;

        const XmlElement* elements = policy.Child("elements");
        const XmlElement* element = elements && elements->children.size() == 1 ? &elements->children[0] : nullptr;
        const XmlElement* control = nullptr;
        if (presentations.count(name) && presentations.at(name)->children.size() == 1)
            control = &presentations.at(name)->children[0];
        // The values the policy writes, each with the field's value the store should then hold.
        std::vector<std::pair<uint32_t, double>> written;
        const PolicyNumberRange range = PolicyRangeOf(field);
        switch (PolicyFormOf(field)) {
        case PolicyForm::Percentage:
        case PolicyForm::Number: {
            ASSERT_NE(element, nullptr);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(element->name, "decimal");
            EXPECT_EQ(element->AttributeOr("valueName"), name);
            EXPECT_EQ(element->AttributeOr("storeAsText", "false"), "false") << "a REG_DWORD";
            const uint32_t low = static_cast<uint32_t>(std::stoul(element->AttributeOr("minValue", "0")));
            const uint32_t high = static_cast<uint32_t>(std::stoul(element->AttributeOr("maxValue", "9999")));
            EXPECT_EQ(control->name, "decimalTextBox");
            const uint32_t shownDefault = static_cast<uint32_t>(std::stoul(control->AttributeOr("defaultValue", "0")));
            if (field.kind == FieldKind::Double) {
                EXPECT_EQ(low, 0u);
                EXPECT_EQ(high, kPolicyPercentScale);
                EXPECT_EQ(shownDefault, std::lround(defaults.*field.real * 100));
                written = {{low, 0.0}, {high, 1.0}, {shownDefault, defaults.*field.real}};
            } else {
                EXPECT_EQ(low, range.minimum);
                EXPECT_EQ(high, range.maximum);
                EXPECT_EQ(shownDefault, static_cast<uint32_t>(defaults.*field.integer));
                written = {{low, low}, {high, high}};
            }
            break;
        }
        case PolicyForm::List: {
            ASSERT_NE(element, nullptr);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(element->name, "enum");
            EXPECT_EQ(element->AttributeOr("valueName"), name);
            EXPECT_EQ(control->name, "dropdownList");
            EXPECT_EQ(control->AttributeOr("defaultItem"), std::to_string(defaults.*field.integer));
            const std::vector<const XmlElement*> items = element->Children("item");
            ASSERT_EQ(items.size(), static_cast<std::size_t>(field.choiceCount));
            for (std::size_t entry = 0; entry < items.size(); ++entry) {
                const std::string label = References(*items[entry], "string").at(0);
                EXPECT_EQ(strings.count(label) ? strings.at(label) : "", Utf8FromWide(field.labels[entry]));
                const XmlElement* decimal = items[entry]->Child("value")->Child("decimal");
                ASSERT_NE(decimal, nullptr);
                const uint32_t value = static_cast<uint32_t>(std::stoul(decimal->AttributeOr("value", "99")));
                EXPECT_EQ(value, entry);
                written.push_back({value, static_cast<double>(entry)});
            }
            break;
        }
        case PolicyForm::Switch: {
            EXPECT_EQ(elements, nullptr);
            EXPECT_EQ(policy.Attribute("presentation"), nullptr);
            EXPECT_EQ(policy.AttributeOr("valueName"), name);
            const XmlElement* on = policy.Child("enabledValue");
            const XmlElement* off = policy.Child("disabledValue");
            ASSERT_TRUE(on && on->Child("decimal") && off && off->Child("decimal"));
            const uint32_t onValue = static_cast<uint32_t>(std::stoul(on->Child("decimal")->AttributeOr("value")));
            const uint32_t offValue = static_cast<uint32_t>(std::stoul(off->Child("decimal")->AttributeOr("value")));
            EXPECT_EQ(onValue, 1u);
            EXPECT_EQ(offValue, 0u);
            written = {{onValue, 1.0}, {offValue, 0.0}};
            break;
        }
        case PolicyForm::Text: {
            ASSERT_NE(element, nullptr);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(element->name, "text");
            EXPECT_EQ(element->AttributeOr("valueName"), name);
            EXPECT_EQ(element->AttributeOr("expandable", "false"), "false") << "a REG_SZ, the only text type taken";
            EXPECT_EQ(control->name, "textBox");
            const std::size_t longest = std::stoul(element->AttributeOr("maxLength", "1023"));
            EXPECT_EQ(longest, static_cast<std::size_t>(field.maxUnits));
            // The longest text the policy writes loads whole.
            StoredText text;
            text.read = true;
            text.type = kStoredTextType;
            for (std::size_t unit = 0; unit < longest; ++unit)
                text.bytes.insert(text.bytes.end(), {'g', 0});
            text.bytes.insert(text.bytes.end(), {0, 0});
            const DecodedSettings loaded = LoadedFromPolicy(field.name, StoredValue(), text);
            EXPECT_EQ(loaded.sources.fields[row].layer, SettingsLayer::MachinePolicy);
            EXPECT_FALSE(loaded.sources.fields[row].userValueNotLoaded);
            const SettingsText& units = loaded.settings.*field.text;
            EXPECT_EQ(units[longest - 1], 'g');
            EXPECT_EQ(units[longest], 0) << "kept whole, not cut";
            break;
        }
        }
        for (const auto& [value, expected] : written) {
            SCOPED_TRACE(value);
            const DecodedSettings loaded = LoadedFromPolicy(field.name, Dword(value), StoredText());
            EXPECT_EQ(loaded.sources.fields[row].layer, SettingsLayer::MachinePolicy);
            const double held = field.kind == FieldKind::Double ? loaded.settings.*field.real
                                                                : loaded.settings.*field.integer;
            EXPECT_EQ(held, expected) << "the store keeps what the policy set";
        }
    }
}

} // namespace
