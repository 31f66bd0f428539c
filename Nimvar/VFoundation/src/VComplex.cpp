/*
 * Complex number helpers: exact component-wise equality and the unit phasor cos(angle) + j
 * sin(angle), with the angle in radians.
 */
#include "VFoundation/VComplex.h"

#include <cmath>

bool VComplex::operator==(const VComplex& other) const
{
    return m_real == other.m_real && m_imag == other.m_imag;
}

VComplex VComplex::expj(double angle)
{
    return VComplex(std::cos(angle), std::sin(angle));
}
