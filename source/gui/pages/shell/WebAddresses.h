#pragma once

#include <juce_core/juce_core.h>

namespace murl
{
/** The maker's web pages the settings pane links to, made from the host the
    build sets. */
juce::String makerHomePage();
juce::String updateCheckPage();
} // namespace murl
