#include "platform/HostEnvironment.h"

#include <gtest/gtest.h>

namespace
{
class Environment final : public murl::HostEnvironment
{
public:
    explicit Environment (juce::AudioProcessor::WrapperType w) : wrapper (w) {}

    juce::AudioProcessor::WrapperType getWrapperType (const juce::AudioProcessor&) const override { return wrapper; }
    juce::PluginHostType::HostType getHostType() const override { return juce::PluginHostType::AvidProTools; }
    // The opposite of what the real environment reports in a headless run.
    bool isAnyMouseButtonDown() const override { return true; }

    juce::AudioProcessor::WrapperType wrapper;
};

TEST (HostEnvironmentTest, OverridesNestAndRestoreTheRealEnvironment)
{
    const auto* real = &murl::HostEnvironment::get();
    EXPECT_FALSE (real->isAnyMouseButtonDown()) << "no window, no button: the test runs headless";

    // Both are declared before the scopes, so they outlive the overrides that refer to them.
    Environment aax (juce::AudioProcessor::wrapperType_AAX), vst2 (juce::AudioProcessor::wrapperType_VST);

    {
        const murl::HostEnvironment::ScopedOverride outer (aax);
        EXPECT_EQ (&murl::HostEnvironment::get(), &aax);

        {
            const murl::HostEnvironment::ScopedOverride inner (vst2);
            EXPECT_EQ (&murl::HostEnvironment::get(), &vst2);
        }

        EXPECT_EQ (&murl::HostEnvironment::get(), &aax);
        EXPECT_EQ (murl::HostEnvironment::get().getHostType(), juce::PluginHostType::AvidProTools);
    }

    EXPECT_EQ (&murl::HostEnvironment::get(), real);
}
} // namespace
