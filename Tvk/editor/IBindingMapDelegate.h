#pragma once
// What the binding map asks its owner: where bindings in target mode send to.
// Called on the audio thread while bindings are processed.

class IBindingMapDelegate
{
public:
    virtual ~IBindingMapDelegate() {}

    // The selected drum engine, 0..7.
    virtual int GetCurrentEngineIndex() const = 0;
    // That engine's current pattern, 0..23.
    virtual int GetCurrentPatternOfCurrentEngineIndex() const = 0;
};
