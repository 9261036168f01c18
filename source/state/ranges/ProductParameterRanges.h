#pragma once

#include "state/ranges/ParameterRangeCatalogue.h"

// The product's own shared ranges: the detector, the analyser, the sampler
// layers, the envelopes and the modulation rules. Like the framework catalogue
// they are built when the module loads and never changed afterwards.

extern const murl::ParameterRangeStrings analyzerDecayRange;       ///< "frz", "slow", "med", "fast"
extern const murl::ParameterRangeStrings analyzerResolutionRange;  ///< "4k", "8k", "16k"
extern const murl::ParameterRangeStrings passFilterTypeRange;      ///< "Off", "LP", "BP", "HP"
extern const murl::ParameterRangeStrings chokeGroupRange;          ///< "off", "1" .. "8"
extern const murl::ParameterRange thresholdRange;                  ///< -100..20 dB, thresholds and the visible level range
extern const murl::ParameterRange displayTimeRange;                ///< -10..0 sec, the visible time range
extern const murl::ParameterRangePower holdTimeRange;              ///< 1..500 ms
extern const murl::ParameterRange semitone12Range;                 ///< -12..12 st
extern const murl::ParameterRange retriggerLevelRange;             ///< 40 down to 1 dB, "off" at 40
extern const murl::ParameterRange hysteresisRange;                 ///< 0..24 dB, "off" at 0
extern const murl::ParameterRange layerGainRange;                  ///< -60..36 dB
extern const murl::ParameterRange pitchRange;                      ///< -12..12 st
extern const murl::ParameterRange pitchDownRange;                  ///< -24..0 st
extern const murl::ParameterRangePan panRange;                     ///< -100 (50L) .. 100 (R)
extern const murl::ParameterRangePower fadeTimeRange;              ///< 0..500 ms, "off" at 0
extern const murl::ParameterRangePower levelRange;                 ///< -80..20 dB, "off" at -80
extern const murl::ParameterRangePower envAmountGainRange;         ///< 1..60 dB
extern const murl::ParameterRangePower envAmountPitchRange;        ///< 0.1..48 st
extern const murl::ParameterRangePower envAmountFilterRange;       ///< 0.1..4 oct
extern const murl::ParameterRange envAmountPanRange;               ///< 10..100
extern const murl::ParameterRangeLog envSpeedFactorRange;          ///< 0.125..8 x
extern const murl::ParameterRangePowerSym modRuleGainRange;        ///< -60..60 dB
extern const murl::ParameterRangePowerSym modRulePitchRange;       ///< -48..48 st (also murl::pr::semitonesSym48)
extern const murl::ParameterRangePowerSym modRuleFilterRange;      ///< -4..4 oct (also murl::pr::octavesSym4)
extern const murl::ParameterRange modRulePanRange;                 ///< -100..100
extern const murl::ParameterRangeStrings sampleGroupModeRange;     ///< "Random", "RandNR", "Seq", "Stack"
extern const murl::ParameterRangeStrings defaultStorageRange;      ///< "internal/preset", "external/file"
