#pragma once
// The hand-over contract between two objects of one class: the editor thread
// prepares an object, the audio thread takes its state over by copy, swap or
// move, and the object that leaves goes back to be freed. The bool is a mode
// flag of the caller that each class interprets itself.

template <class T>
class ICopyableObject
{
public:
    virtual ~ICopyableObject() = default;

    virtual void CopyFrom(const T& other, bool flag) = 0;
    virtual void SwapWith(T& other, bool flag) = 0;
    // Takes the other's state and leaves the other in its reset state.
    virtual void MoveFrom(T& other, bool flag)
    {
        CopyFrom(other, flag);
        other.ResetState(flag);
    }
    virtual void ResetState(bool flag) = 0;
};

// Exchanges two values through a temporary copy.
template <class T>
void SwapVariables(T& a, T& b)
{
    T temporary(a);
    a = b;
    b = temporary;
}
