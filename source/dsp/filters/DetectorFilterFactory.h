#pragma once

#include "dsp/filters/FilterFactory.h"

namespace murl
{
/** The band kinds of the detector's side-chain EQ. A band's "type" is the
    position of its kind here:

    | type | kind          | chooser row |
    |------|---------------|-------------|
    | 0    | gain          | not offered |
    | 1    | High pass     | 2           |
    | 2    | Low pass      | 3           |
    | 3    | Peak          | 0           |
    | 4    | Band stop     | 1           |
    | 5    | Band pass     | 4           |
    | 6    | Spectral Tilt | 5           |

    The band processor borrows one from the trigger processor; the editor keeps
    its own for the EQ display, band details and the filter-type chooser.
*/
class DetectorFilterFactory : public FilterFactory
{
public:
    DetectorFilterFactory();
};
} // namespace murl
