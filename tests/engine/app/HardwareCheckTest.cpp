// The hardware check on the software Direct3D 9 device: it passes and
// leaves nothing behind; each failing step shows its own text under the
// caption "CTEXT_ERROR" and ends the check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/HardwareCheck.h"
#include "engine/core/BasicProperties.h"
#include "platform/user32/user32.h"

namespace {

// One message box as the hook saw it; a null text or caption is kept as an empty string.
struct Shown {
    std::string text;
    std::string caption;
};

// Hook that appends each box to the vector given as context and answers IDOK, so the check carries
// on as if the user closed the box.
int recordBox(const char* text, const char* caption, UINT, void* context)
{
    static_cast<std::vector<Shown>*>(context)->push_back({text ? text : "", caption ? caption : ""});
    return IDOK;
}

// A check whose display answers are set by the test.
class ProbedCheck : public Kb2::HardwareCheck {
public:
    // The answers the overridden display probes return; both default to true, so a case fails only
    // on the step it switches off.
    bool driver = true;
    bool mode32 = true;

protected:
    bool hasDisplayDriver() override { return driver; }
    bool has32BitMode() override { return mode32; }
};

class HardwareCheckTest : public ::testing::Test {
protected:
    // Clears injected Direct3D failures, creates the properties that hold the four texts the check
    // shows, then routes message boxes into shown, keeping the earlier hook for TearDown.
    void SetUp() override
    {
        d3d9TestSetFailures(0);
        Kb2::BasicProperties* texts = Kb2::BasicProperties::createInstance();
        texts->texts()["CTEXT_ERROR"] = "Problem";
        texts->texts()["CTEXT_ERROR_NO_DRIVER"] = "No driver";
        texts->texts()["CTEXT_ERROR_WRONG_DIRECTX"] = "Wrong DirectX";
        texts->texts()["CTEXT_ERROR_NO_HARDWARESUPPORT"] = "No hardware support";
        m_previous = Kb2SetMessageBoxHook(recordBox, &shown);
    }

    // Undoes SetUp in reverse: the hook first, then the texts, then the injected failures, so the
    // next test starts on a working device.
    void TearDown() override
    {
        Kb2SetMessageBoxHook(m_previous, nullptr);
        Kb2::BasicProperties::releaseInstance();
        d3d9TestSetFailures(0);
    }

    std::vector<Shown> shown;

private:
    Kb2MessageBoxHook m_previous = nullptr;
};

} // namespace

TEST_F(HardwareCheckTest, PassesOnTheSoftwareDeviceAndKeepsNothing)
{
    {
        // Inner scope so this check is destroyed before checkHardware runs its own.
        Kb2::HardwareCheck check;
        EXPECT_TRUE(check.check());
        check.releaseAll();
        EXPECT_FALSE(check.holdsAnything());
    }
    // No box from either the member check or checkHardware: both passes were silent.
    EXPECT_TRUE(Kb2::checkHardware());
    EXPECT_TRUE(shown.empty());
}

TEST_F(HardwareCheckTest, EachFailureShowsItsText)
{
    struct Case {
        const char* name;
        bool driver;
        bool mode32;
        DWORD failures;
        const char* text;
    };
    // One forced failure per case. The first case also sets D3D9_FAIL_CREATE yet expects "No
    // driver", so the missing driver has to be reported before the Direct3D object is made.
    const Case cases[] = {
        {"no display driver", false, true, D3D9_FAIL_CREATE, "No driver"},
        {"no Direct3D object", true, true, D3D9_FAIL_CREATE, "No hardware support"},
        {"no capabilities", true, true, D3D9_FAIL_CAPS, "No hardware support"},
        {"no 32-bit display mode", true, false, 0, "No hardware support"},
        {"textures of 512 pixels", true, true, D3D9_FAIL_SMALL_TEXTURES, "No hardware support"},
        {"no device", true, true, D3D9_FAIL_CREATE_DEVICE, "No hardware support"},
        {"no render-target format", true, true, D3D9_FAIL_DEVICE_FORMAT, "No hardware support"},
        {"drawing test cannot make its textures", true, true, D3D9_FAIL_CREATE_RESOURCE, "No hardware support"},
    };
    for (const Case& c : cases) {
        // Cleared per case so the size check counts only this case's box.
        shown.clear();
        d3d9TestSetFailures(c.failures);
        ProbedCheck check;
        check.driver = c.driver;
        check.mode32 = c.mode32;
        EXPECT_FALSE(check.check()) << c.name;
        // ASSERT rather than EXPECT, so shown[0] is never read from an empty vector.
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].text, c.text) << c.name;
        EXPECT_EQ(shown[0].caption, "Problem") << c.name;
        // Even after a failed step, releaseAll must leave nothing held.
        check.releaseAll();
        EXPECT_FALSE(check.holdsAnything()) << c.name;
    }
}
