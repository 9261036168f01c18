/*
 * Builds both web links from one host macro, so they change together.
 */
#include "WebAddresses.h"

namespace murl
{
juce::String makerHomePage()
{
    return juce::String ("https://") + DRUMVEX3_WEB_HOST;
}

juce::String updateCheckPage()
{
    return makerHomePage() + "/drumvex3/updatecheck.php";
}
} // namespace murl
