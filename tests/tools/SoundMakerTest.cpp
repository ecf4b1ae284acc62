// The sound maker's sounds and music loop, read back and played through the
// engine's sound side, as the sample data's section file names them.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/ObjectFactory.h"
#include "engine/media/MediaTypeRegistrations.h"
#include "tests/engine/media/SoundTestSupport.h"
#include "tests/tools/ToolTestSupport.h"

using ToolTest::quoted;
using ToolTest::runTool;

namespace {

using SoundMakerTest = SoundEngineTest::SoundFixture;

} // namespace

TEST_F(SoundMakerTest, TheMadeSoundsAndLoopLoadAndPlay)
{
    ASSERT_EQ(runTool("soundmaker", quoted(folder.path())), 0);
    // The section file's entries are made by type name.
    Kb2::ObjectFactory::addRegistrations(&Kb2::registerMediaTypes);
    std::filesystem::create_directories(folder / "properties");
    std::filesystem::copy_file(std::string(KB2_SOURCE_DIR) + "/examples/showcase/data/properties/sounds.xml",
                               folder / "properties/sounds.xml");
    expectSampleSounds();
}
