/*
 * Registers the detector's filter kinds at construction; call order alone fixes each kind's stored
 * type number, so a new kind belongs at the end.
 */
#include "dsp/filters/DetectorFilterFactory.h"

#include "dsp/filters/GainFilter.h"
#include "dsp/filters/TiltSpectrumFilter.h"
#include "dsp/filters/VariFilter.h"

namespace murl
{
DetectorFilterFactory::DetectorFilterFactory()
{
    registerFilter (std::make_unique<GainFilter>(), -1);
    // Second call, hence type 1, although the chooser shows it in row 2.
    registerFilter (std::make_unique<VariFilterHighpass>(), 2);
    registerFilter (std::make_unique<VariFilterLowpass>(), 3);
    registerFilter (std::make_unique<VariFilterPeak>(), 0);
    registerFilter (std::make_unique<VariFilterBandstop>(), 1);
    registerFilter (std::make_unique<VariFilterBandpass>(), 4);
    registerFilter (std::make_unique<TiltSpectrumFilter>(), 5);
}
} // namespace murl
