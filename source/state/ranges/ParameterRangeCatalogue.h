#pragma once

#include "state/ranges/ParameterRange.h"
#include "state/ranges/ParameterRangeEvenInt.h"
#include "state/ranges/ParameterRangeFrequency.h"
#include "state/ranges/ParameterRangeInt.h"
#include "state/ranges/ParameterRangeLog.h"
#include "state/ranges/ParameterRangeMidiNote.h"
#include "state/ranges/ParameterRangeOnOff.h"
#include "state/ranges/ParameterRangePan.h"
#include "state/ranges/ParameterRangePower.h"
#include "state/ranges/ParameterRangePowerSym.h"
#include "state/ranges/ParameterRangeStrings.h"

/** The framework's shared ranges. Built when the module loads, before any
    instance exists, and never changed afterwards, so every thread may read them
    without locks. Controls and host slots hold them by pointer. */
namespace murl::pr
{
extern const ParameterRangeOnOff onOff;                 ///< off/on switch (bypass)
extern const ParameterRange zeroToOne;                  ///< 0..1, the plain range
extern const ParameterRange minusOneToOne;              ///< -1..1
extern const ParameterRange percent;                    ///< 0..100 %, controls show 2 digits
extern const ParameterRange percentBipolar;             ///< -100..100 %
extern const ParameterRange percent200;                 ///< 0..200 %, "off" at 0
extern const ParameterRange percent200Bipolar;          ///< -200..200 %, "off" at 0
extern const ParameterRange gainDb40;                   ///< -40..40 dB, filter gains
extern const ParameterRange gainDb40Silence;            ///< -40..40 dB, "-∞" at -40
extern const ParameterRangePower bandwidthOct8;         ///< 0.01..8 oct, filter bandwidths
extern const ParameterRange gainDbDoublings;            ///< -6.02..48.16 dB in steps of doublings
extern const ParameterRangeInt poles;                   ///< filter orders 1..16
extern const ParameterRangeEvenInt polesEven;           ///< even filter orders 2..16
extern const ParameterRangeInt polesPlus;               ///< 1..16, "++" at 17
extern const ParameterRangeEvenInt polesEvenPlus;       ///< 2..16, "++" above
extern const ParameterRangePower power150;              ///< 0.1..150
extern const ParameterRange gainDbDoublingsBipolar;     ///< -24.08..24.08 dB
extern const ParameterRangePower bandwidthOct4;         ///< 0.01..4 oct
extern const ParameterRangeInt count16;                 ///< 1..16
extern const ParameterRange oneToHundred;               ///< 1..100
extern const ParameterRange displayGainDb;              ///< -120..30 dB, the EQ display's gain range
extern const ParameterRangeInt midiChannel;             ///< 0..16, "all" at 0
extern const ParameterRange fineTuneCents;              ///< -50..50 cnt
extern const ParameterRange factorBipolar;              ///< -4..4 x
extern const ParameterRange zeroToTen;                  ///< 0..10
extern const ParameterRangeMidiNote midiNote;           ///< MIDI notes 0..127 as note names

/** The modulation-rule ranges of the pitch and filter targets (the product's
    `modRulePitchRange` and `modRuleFilterRange`) under the names the modulation
    editor uses. */
extern const ParameterRangePowerSym& semitonesSym48;
extern const ParameterRangePowerSym& octavesSym4;
} // namespace murl::pr
