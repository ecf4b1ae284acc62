#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/core/GameWindow.h"
#include "engine/core/MemoryBuffer_t.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Scrambling.h"
#include "engine/core/SmartPtr.h"
#include "engine/scene/ButtonURL.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/iInputListener.h"
#include "platform/shell32/shell32.h"
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/engine/scene/ButtonTestSupport.h"
#include "tests/support/PngPictures.h"
#include "tests/support/TempFolder.h"

using Kb2::ButtonURL;
using Kb2::GameNode;
using Kb2::SmartPtr;
using TestSupport::TempFolder;
using WidgetTest::ClickCounter;
using WidgetTest::Mouse;

namespace {

// A function-local static, so the shell hook, the window and the plain callback function can all
// append to the same log without captures.
std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

// Notes what the shell was asked to open instead of opening it.
struct FakeShell {
    // The hook is replaced for the life of the object, and the destructor puts back whatever was
    // installed before.
    FakeShell() { previous = Kb2SetShellLaunchHook(&record, nullptr); }
    ~FakeShell() { Kb2SetShellLaunchHook(previous, nullptr); }
    static BOOL record(const char* const* arguments, void*)
    {
        // Records the second entry of the argument list and reports success, so nothing is really
        // opened.
        events().push_back(std::string("open ") + arguments[1]);
        return TRUE;
    }
    Kb2ShellLaunchHook previous = nullptr;
};

// A game window that notes when it is minimised.
class NotingWindow : public Kb2::GameWindow {
public:
    explicit NotingWindow(bool fullscreen) { m_fullscreen = fullscreen; }
    void setMinimized(bool minimized) override
    {
        events().push_back(minimized ? "minimise" : "restore");
        // Forwards to the base class so the window's own state still changes after the event is
        // logged.
        Kb2::GameWindow::setMinimized(minimized);
    }
};

// The button is made through the object factory as data would make it. It is then sized 40 x 20 so
// that clicks at (5, 5) land inside.
SmartPtr<ButtonURL> makeButton(const std::string& url)
{
    SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe("ButtonURL", {{"url", url}, {"width", "40"}});
    SmartPtr<Kb2::BaseObject> made(Kb2::ObjectFactory::get()->create("ButtonURL", description.get()));
    EXPECT_TRUE(made && made->isKindOf(ButtonURL::classInfo()));
    SmartPtr<ButtonURL> button(static_cast<ButtonURL*>(static_cast<GameNode*>(made.get())));
    button->setSize(40.0f, 20.0f);
    return button;
}

// A left press followed by a release at the same point inside makes one click.
void clickButton(ButtonURL* button)
{
    Kb2::iInputListener* l = button;
    l->onMouseDown(&Mouse(5, 5, Kb2::MouseMessageData::BUTTON_LEFT));
    l->onMouseUp(&Mouse(5, 5));
}

void noteClick(Kb2::BaseObject*, Kb2::BaseObject*)
{
    events().push_back("callback");
}

} // namespace

// An unbound button does nothing at all, not even minimise the window. Addresses that the shell
// refuses still end with the callback.
TEST(ButtonURLTest, LeavesFullScreenOpensThenCallsBack)
{
    FakeShell shell;
    struct Case {
        const char* what;
        bool fullscreen;
        bool bound;
        const char* url;
        std::vector<std::string> expected;
    } cases[] = {
        {"unbound: nothing happens", true, false, "https://example.org/", {}},
        {"full screen", true, true, "https://example.org/", {"minimise", "open https://example.org/", "callback"}},
        {"windowed", false, true, "http://example.org/more", {"open http://example.org/more", "callback"}},
        // Addresses the system layer refuses open nothing; the callback
        // still runs.
        {"empty address", false, true, "", {"callback"}},
        {"other scheme", false, true, "file:///etc/passwd", {"callback"}},
        {"a program", false, true, "/no/such/program --flag", {"callback"}},
    };
    for (const Case& c : cases) {
        events().clear();
        SmartPtr<NotingWindow> window(new NotingWindow(c.fullscreen));
        // The window is installed so the button can find it, and it is removed at the end of each
        // case so a destroyed window is never left installed.
        NotingWindow::setInstance(window.get());
        SmartPtr<ButtonURL> button = makeButton(c.url);
        EXPECT_EQ(button->address(), c.url);
        if (c.bound)
            button->bind(nullptr, &noteClick);
        clickButton(button.get());
        EXPECT_EQ(events(), c.expected) << c.what;
        NotingWindow::setInstance(nullptr);
    }
}

using ButtonURLPictureTest = RenderTest::RendererFixture;

TEST_F(ButtonURLPictureTest, TakesItsPictureFromTheScrambledFile)
{
    // The picture tests need a running renderer; 32 x 32 is enough for the small pictures used.
    startRenderer(32, 32);
    TempFolder folder;
    // Data files are named from the working folder.
    CoreTest::WorkingFolder cwd(folder.path());
    // A 12 x 6 picture, stored scrambled under "<name>.!".
    const std::string plain = folder / "link.png";
    ASSERT_TRUE(PngTest::writePng(plain, std::vector<uint32_t>(12 * 6, 0xFF3366CCu), 12, 6));
    std::ifstream in(plain, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The stored "<name>.!" file holds the PNG bytes after descrambleBuffer.
    Kb2::descrambleBuffer(bytes.data(), bytes.size());
    std::ofstream(plain + ".!", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    // A picture that exists only unscrambled, to show that the plain file is not read.
    ASSERT_TRUE(PngTest::writePng(folder / "plain.png", std::vector<uint32_t>(4, 0xFF3366CCu), 2, 2));

    struct Case {
        std::string file;
        bool loads;
    } cases[] = {
        {"link.png", true},
        {"missing.png", false},
        {"plain.png", false},
    };
    for (const Case& c : cases) {
        SmartPtr<Kb2::PropertyNode> description = WidgetTest::describe("ButtonURL", {{"file", c.file}});
        SmartPtr<ButtonURL> button(new ButtonURL(description.get()));
        // An image loads only from the scrambled file. A missing file gives none, and so does one
        // with only a plain copy. A loaded picture also sets the button to its 12 x 6 size.
        EXPECT_EQ(button->image() != nullptr, c.loads) << c.file;
        if (c.loads) {
            EXPECT_EQ(button->width(), 12.0f);
            EXPECT_EQ(button->height(), 6.0f);
        }
    }
}
