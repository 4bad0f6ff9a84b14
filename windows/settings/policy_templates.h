// policy_templates.h - the administrative templates Group Policy and Intune import to set
// Glimmerfall's policies: Glimmerfall.admx (the policies) and its en-US/Glimmerfall.adml (their
// words), made from the rows of kSettingsFields so that every setting has its policy. One policy
// per row, in the "Glimmerfall" category, for the machine and the user (class Both) in
// kPolicyKeyPath, under the row's value name; each value in the form PolicyFormOf gives the row:
// a double as a decimal percentage, a choice as a drop-down list of its labels, a switch as
// enabled (1) or disabled (0), a count or a colour as a decimal number in its range, a text as a
// text box. The templates define their own supported-on entry, so they need no other template.
// Pure: the build runs it natively (tools/make_policy_templates.cpp) and the native tests read it.
#pragma once

#include <string>

struct PolicyTemplates {
    std::string admx; // Glimmerfall.admx, UTF-8
    std::string adml; // en-US/Glimmerfall.adml, UTF-8
};

// The file names, as Group Policy's central store and Intune's import expect them: the ADML beside
// the ADMX in its language's folder, under the same name.
inline constexpr char kPolicyAdmxFileName[] = "Glimmerfall.admx";
inline constexpr char kPolicyAdmlFileName[] = "en-US/Glimmerfall.adml";

// Both templates, for the revision `revision` ("major.minor": the program's version). The same
// table and revision give the same bytes.
PolicyTemplates MakePolicyTemplates(const std::string& revision);
