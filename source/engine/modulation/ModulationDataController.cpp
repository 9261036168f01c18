/*
 * Mirrors a ValueTree list of rule nodes into a vector of ModulationRule, where a child's position
 * is the only link between a node and its rule. A full read sizes the vector to the children;
 * after that the property callback patches single fields, which holds only while the full read is
 * repeated whenever children are added, removed or moved.
 */
#include "ModulationDataController.h"

#include "state/Identifiers.h"

namespace murl
{
ModulationDataController::ModulationDataController (const juce::ValueTree& modlist)
    : tree (modlist)
{
    tree.addListener (this);
}

ModulationDataController::~ModulationDataController()
{
    tree.removeListener (this);
}

void ModulationDataController::setTree (const juce::ValueTree& modlist)
{
    // The rules of the old node stay in the vector until readAllRules() runs.
    tree.removeListener (this);
    tree = modlist;
    tree.addListener (this);
}

//==============================================================================
void ModulationDataController::readAllRules()
{
    if (rules == nullptr)
        return;

    const auto n = (std::size_t) tree.getNumChildren();
    rules->resize (n);

    for (std::size_t i = 0; i < n; ++i)
        readRule (tree.getChild ((int) i), (*rules)[i]);
}

void ModulationDataController::readRule (const juce::ValueTree& node, ModulationRule& rule)
{
    rule.source = (int) node.getProperty (ids::source, 0);
    rule.target = (int) node.getProperty (ids::target, 0);
    rule.min = (float) (double) node.getProperty (ids::min, 0.0);
    rule.max = (float) (double) node.getProperty (ids::max, 0.0);
    rule.setRange (node.getProperty (ids::range).toString());
}

void ModulationDataController::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    // The listener also hears changes of the list node itself and of deeper descendants; only
    // direct children are rules.
    if (rules == nullptr || ! tree.isValid() || node.getParent() != tree)
        return;

    const auto index = tree.indexOf (node);

    // A child added since the last full read may have no rule yet: index 3 with three rules is
    // skipped here.
    if (! juce::isPositiveAndBelow (index, (int) rules->size()))
        return;

    auto& rule = (*rules)[(std::size_t) index];
    const auto& value = node.getProperty (property);

    if (property == ids::source)
        rule.source = (int) value;
    else if (property == ids::target)
        rule.target = (int) value;
    else if (property == ids::min)
        rule.min = (float) (double) value;
    else if (property == ids::max)
        rule.max = (float) (double) value;
    else if (property == ids::range)
        rule.setRange (value.toString());
}
} // namespace murl
