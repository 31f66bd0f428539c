#pragma once
// Vectorised operations on 32-bit float buffers for the audio path: no
// allocation, no locking. Buffers need not be aligned. Every operation does
// nothing when n is 0 or below or when a pointer is null, and its results
// equal the plain per-element loop.

// buffer[i] = 0
void nimvarSIMD_ZeroBuffer(float* buffer, int n);
// target[i] *= source[i]
void nimvarSIMD_VectorMul(float* target, const float* source, int n);
// target[i] += source[i]
void nimvarSIMD_VectorAdd(float* target, const float* source, int n);
// target[i] += source[i] * gain (a product, then a sum)
void nimvarSIMD_VectorMAdd(float* target, const float* source, float gain, int n);
// *result = the largest of source[0..n-1]
void nimvarSIMD_VectorMax(float* result, const float* source, int n);
// target[i] = source[i] * gain; *minimum and *maximum receive the smallest and
// largest product (untouched when nothing is done).
void nimvarSIMD_VectorMulAndMinMax_io(float* target, const float* source, float gain, float* minimum,
                                      float* maximum, int n);
// The same in place.
void nimvarSIMD_VectorMulAndMinMax(float* buffer, float gain, float* minimum, float* maximum, int n);

namespace VFoundation {

// Plain element-wise arithmetic of the sample buffers; a count of 0 or below
// does nothing.
// v[i] = x * v[i]
void VectorScale(float x, float* v, int n);
// v[i] = x + v[i]
void VectorOffset(float x, float* v, int n);
// v[i] = v[i] - x
void VectorSubtractScalar(float x, float* v, int n);
// d[i] = s[i] + d[i]
void VectorAccumulate(const float* s, float* d, int n);
// d[i] = d[i] - s[i]
void VectorSubtract(const float* s, float* d, int n);
// out[i] = a[i] + b[i]
void VectorSum(const float* a, const float* b, float* out, int n);
// out[i] = a[i] * b[i]
void VectorMultiply(const float* a, const float* b, float* out, int n);
// out[i] = a[i] - b[i]
void VectorDifference(const float* a, const float* b, float* out, int n);

} // namespace VFoundation
