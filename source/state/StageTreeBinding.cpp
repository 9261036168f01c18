/*
 * Reads a stage node's properties on demand. Each Property holds a pointer to its binding and an
 * identifier, so getValue() sees the node's present value and must not be called once the binding
 * is gone.
 */
#include "state/StageTreeBinding.h"

#include "state/Identifiers.h"

namespace murl
{
StageTreeBinding::StageTreeBinding (const juce::ValueTree& stageNode)
    : stage (stageNode),
      selected (*this, ids::selected),
      duration (*this, ids::duration),
      target (*this, ids::target),
      c1x (*this, ids::c1x),
      c1y (*this, ids::c1y),
      c2x (*this, ids::c2x),
      c2y (*this, ids::c2y)
{
}

double StageTreeBinding::Property::getValue() const
{
    return static_cast<double> (owner->stage.getProperty (property));
}
} // namespace murl
