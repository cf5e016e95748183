// The other kinds of container a DOS or PC-98 collection holds, searched like
// LZH archives: LArc and PMarc archives (LZH headers, liblhasa's decoders),
// nested in LZH archives and holding them.
#include <filesystem>

#include "image_fixtures.h"
#include "lzh_builder.h"
#include "search_testing.h"

namespace fs = std::filesystem;

namespace {

std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& members, const std::string& method)
{
    std::string out;
    for (const auto& m : members) out += level0Member(m.first, m.second, method);
    return out + std::string(1, '\0');
}

class ContainerKindsTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        data = cDir + "/DATA";
        fs::create_directories(data);
    }
    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }
    std::vector<std::string> paths(const std::vector<std::string>& rel)
    {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(data + "/" + r);
        return sorted(out);
    }
    std::string data;
};

// PMarc (-pm0-) and LArc (-lz4-) archives under their own extensions, and an
// Amiga-style .LHA, are searched inside and nested both ways with LZH.
TEST_F(ContainerKindsTest, LArcAndPMarcArchivesAreSearchedAndNestedBothWays)
{
    std::string inner = archiveOf({{"README.TXT", "in the lzh in the lzs\r\n"}}, "-lh0-");
    writeBytes(data + "/OLD.PMA", archiveOf({{"README.TXT", "pmarc\r\n"}}, "-pm0-"));
    writeBytes(data + "/OLD.LZS", archiveOf({{"README.TXT", "larc\r\n"}, {"INNER.LZH", inner}}, "-lz4-"));
    writeBytes(data + "/AMIGA.LHA", archiveOf({{"README.TXT", "lha\r\n"}}, "-lh0-"));
    writeBytes(data + "/PACK.LZH",
               archiveOf({{"NEST.PMA", archiveOf({{"README.TXT", "pmarc in lzh\r\n"}}, "-pm0-")}}, "-lh0-"));
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)), paths({"AMIGA.LHA>README.TXT", "OLD.LZS>INNER.LZH>README.TXT",
                                           "OLD.LZS>README.TXT", "OLD.PMA>README.TXT",
                                           "PACK.LZH>NEST.PMA>README.TXT"}))
        << r.out;
    // The setting names them like any other kind.
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES=PMA");
    EXPECT_EQ(sorted(lines(r.out)), paths({"OLD.PMA>README.TXT"})) << r.out;
}

}  // namespace
