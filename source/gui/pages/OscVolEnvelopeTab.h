#pragma once

#include "SelectionPage.h"

/** The Oscillator page (the volume envelope, with the oscillator settings
    when a synth layer is selected). Not built yet. */
class OscVolEnvelopeTab final : public SelectionPage
{
public:
    using SelectionPage::SelectionPage;
};
