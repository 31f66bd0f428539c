#pragma once
// A complex number in double precision.

class VComplex
{
public:
    VComplex(double real = 0.0, double imag = 0.0) : m_real(real), m_imag(imag) {}
    virtual ~VComplex() {}

    // Both parts equal.
    virtual bool operator==(const VComplex& other) const;

    // cos(angle) + j·sin(angle), angle in radians.
    static VComplex expj(double angle);

    double m_real;
    double m_imag;
};
