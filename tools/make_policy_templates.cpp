// make_policy_templates.cpp - writes the administrative templates of Glimmerfall's policies
// (windows/settings/policy_templates.h) into a folder: <folder>/Glimmerfall.admx and
// <folder>/en-US/Glimmerfall.adml. The cross build compiles it with the host's compiler and runs
// it, so the release carries templates made from the same settings table as the program.
//
// Usage: make_policy_templates <folder> <revision>    (revision "major.minor")
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/policy_templates.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "make_policy_templates: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_policy_templates <folder> <revision>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const PolicyTemplates templates = MakePolicyTemplates(argv[2]);
    const bool written = WriteFile(folder / kPolicyAdmxFileName, templates.admx) &&
                         WriteFile(folder / kPolicyAdmlFileName, templates.adml);
    return written ? 0 : 1;
}
