// The showcase's text field as its data makes it (the widgets dialog's
// "field" with the setups of its texts, its font and its caret picture from
// its resource files), drawn by the renderer on the software device: at
// every caret position of a few sample texts the caret stands in the gap
// between the letter before it and the letter after it, on the ink of
// neither, and inside the field's frame; a text as long as the field takes
// (24 characters) fits it whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/BasicProperties.h"
#include "engine/core/FileArchive.h"
#include "engine/core/KeyboardMessageData.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/PropertyNode.h"
#include "engine/core/PropertyVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/media/BufferD3D.h"
#include "engine/media/ResourceManager.h"
#include "engine/scene/DataManager.h"
#include "engine/scene/GameNode.h"
#include "engine/scene/GameTreeHooks.h"
#include "engine/scene/LabelInput.h"
#include "engine/scene/LabelText.h"
#include "engine/scene/SpriteSetUp.h"
#include "tests/engine/media/RendererTestSupport.h"
#include "tests/game/GameProgram.h"
#include "tests/support/WorkingFolder.h"

using Kb2::LabelInput;
using Kb2::SmartPtr;

namespace {

const int kWidth = 320;
const int kHeight = 48;
// Where the field (300 x 36) is drawn.
const int kFieldX = 10;
const int kFieldY = 6;

// A resource manager on the showcase's resource files that loads what is
// asked for at once, without a loader thread.
class ShowcaseResources : public Kb2::ResourceManager {
public:
    ShowcaseResources()
    {
        addSectionFile("properties/resources.xml");
        addSectionFile("scenes/resources.xml");
        loadSectionFiles();
    }
    void stopLoader() override {}
    void suspendLoader() override {}
    void resumeLoader() override {}
};

class ShowcaseTextFieldTest : public RenderTest::RendererFixture {
protected:
    void SetUp() override
    {
        startRenderer(kWidth, kHeight);
        Kb2::FileArchive::setDefaultFlags(0);
        Kb2::SpriteSetUp::install();
        Kb2::BasicProperties::createInstance();
        Kb2::ResourceManager::setInstance(new ShowcaseResources());
        KbVector<std::string> files;
        files.pushBack("properties/texts.xml");
        files.pushBack("dialogs/showcase.xml");
        Kb2::DataManager::createInstance(files);
    }
    void TearDown() override
    {
        Kb2::DataManager::releaseInstance();
        Kb2::ResourceManager::releaseInstance();
        Kb2::BasicProperties::releaseInstance();
        Kb2::SpriteSetUp::uninstall();
        RenderTest::RendererFixture::TearDown();
    }

    // The field the widgets dialog's description makes, hung under a root
    // and moved to where it is drawn here.
    LabelInput* makeField()
    {
        Kb2::AbstractProperty* dialog = Kb2::DataManager::getInstance()->dialog("DIALOG_WIDGETS");
        if (!dialog)
            return nullptr;
        for (const SmartPtr<Kb2::AbstractProperty>& component :
             static_cast<Kb2::PropertyNode*>(dialog)->getVector("components")->getElements()) {
            if (component->getName() != "field")
                continue;
            auto* field = dynamic_cast<LabelInput*>(
                Kb2::ObjectFactory::get()->create(component->getTypeName(), component.get()));
            if (field) {
                Kb2::GameNode::addChild(field, root.get());
                field->setPosition(static_cast<float>(kFieldX), static_cast<float>(kFieldY));
            }
            return field;
        }
        return nullptr;
    }

    static void key(LabelInput& field, int32_t code)
    {
        SmartPtr<Kb2::KeyboardMessageData> data(new Kb2::KeyboardMessageData(Kb2::KeyStroke(0, code), false, 0, code));
        field.onKeyDown(data.get());
        field.onKeyUp(data.get());
    }

    std::vector<uint32_t> draw()
    {
        Kb2::GameTreeHooks::instance().renderFrame(root.get());
        return readTarget(renderer->defaultTarget->surface, kWidth, kHeight);
    }

    TestSupport::WorkingFolder inData{showcaseDataFolder()};
    SmartPtr<Kb2::GameNode> root{new Kb2::GameNode(std::string("root"))};
};

// The letters' ink: darker than half-way from the field's white to the
// letters' colour (#302010).
bool isInk(uint32_t pixel)
{
    const int sum = static_cast<int>((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF));
    return sum < 3 * 144;
}

// The columns of the field, less an inset on each side (3 leaves out its
// frame, 2 pixels within a transparent edge of 1), that hold a pixel for
// which the test holds.
template <class Test>
std::vector<int> columns(const std::vector<uint32_t>& picture, Test test, int inset = 3)
{
    std::vector<int> found;
    for (int x = kFieldX + inset; x < kFieldX + 300 - inset; ++x) {
        for (int y = kFieldY + inset; y < kFieldY + 36 - inset; ++y) {
            if (test(x, y, picture[static_cast<size_t>(y) * kWidth + x])) {
                found.push_back(x);
                break;
            }
        }
    }
    return found;
}

std::string columnRange(const std::vector<int>& cols)
{
    return cols.empty() ? std::string("none") : std::to_string(cols.front()) + ".." + std::to_string(cols.back());
}

} // namespace

TEST_F(ShowcaseTextFieldTest, TheCaretStandsInTheGapBetweenTheLetters)
{
    LabelInput* field = makeField();
    ASSERT_NE(field, nullptr) << "the widgets dialog has no text field";
    ASSERT_NE(field->cursorSprite(), nullptr) << "the field has no caret";

    const char* const samples[] = {"Hello Wim", "Jumpy fox, 42!", "Zo\xC3\xAB\xE2\x80\x99s vow: try it",
                                   "Jumpy fox, 42! and a cow"};
    for (const char* sample : samples) {
        SCOPED_TRACE(sample);
        const KbVector<uint32_t> letters = Kb2::wellFormedCodePoints(sample);
        const int count = letters.size();

        // Each letter's ink: what its fill adds to the text before it.
        field->setFocus(false);
        std::vector<std::vector<uint32_t>> drawn;
        for (int n = 0; n <= count; ++n) {
            field->setText(Kb2::textOf(letters, 0, n));
            drawn.push_back(draw());
        }
        ASSERT_EQ(field->text().bytes(), sample) << "the field did not take the whole text";
        std::vector<std::vector<int>> ink(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const std::vector<uint32_t>& before = drawn[static_cast<size_t>(k)];
            ink[static_cast<size_t>(k)] = columns(drawn[static_cast<size_t>(k) + 1], [&](int x, int y, uint32_t pixel) {
                return isInk(pixel) && !isInk(before[static_cast<size_t>(y) * kWidth + x]);
            });
            if (letters[k] != ' ') {
                ASSERT_FALSE(ink[static_cast<size_t>(k)].empty()) << "letter " << k << " shows no ink";
            }
        }

        // The caret at each position from the start: the columns where it
        // changes the text's picture.
        const std::vector<uint32_t>& text = drawn.back();
        field->setFocus(true);
        key(*field, LabelInput::KEY_HOME);
        for (int p = 0; p <= count; ++p) {
            SCOPED_TRACE(testing::Message() << "caret " << p);
            ASSERT_EQ(field->caret(), p);
            const std::vector<int> caret = columns(
                draw(), [&](int x, int y, uint32_t pixel) { return pixel != text[static_cast<size_t>(y) * kWidth + x]; },
                0);
            ASSERT_FALSE(caret.empty()) << "no caret shown";
            EXPECT_GE(caret.front(), kFieldX + 3) << "on the field's frame";
            EXPECT_LT(caret.back(), kFieldX + 300 - 3) << "on the field's frame";
            if (p > 0 && !ink[static_cast<size_t>(p) - 1].empty()) {
                const std::vector<int>& before = ink[static_cast<size_t>(p) - 1];
                EXPECT_GT(caret.front(), before.back())
                    << "caret " << columnRange(caret) << ", the letter before it " << columnRange(before);
            }
            if (p < count && !ink[static_cast<size_t>(p)].empty()) {
                const std::vector<int>& after = ink[static_cast<size_t>(p)];
                EXPECT_LT(caret.back(), after.front())
                    << "caret " << columnRange(caret) << ", the letter after it " << columnRange(after);
            }
            key(*field, LabelInput::KEY_RIGHT);
        }
    }
}
