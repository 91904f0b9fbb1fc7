// Double-precision sine, cosine, tangent and arctangents that give the same bits on every platform.
//
// The games' logic and some decoders depend on the exact results of the C
// library's trigonometry. These follow the classic fdlibm algorithms in the
// form musl's libm uses them (argument reduction by Cody-Waite steps for
// moderate arguments and by the multi-precision kernel for huge ones), so
// their results are bit-identical to musl's on any IEEE-754 machine.
#pragma once

namespace quelvara_base::pm {

double sin(double x);
double cos(double x);
double tan(double x);
double atan(double x);
double atan2(double y, double x);
// The arcsine and arccosine (fdlibm's algorithms, as musl runs them).
double asin(double x);
double acos(double x);

// 2^x and the single-precision 10^x, computed in double-double arithmetic
// and rounded once: the correctly rounded result, the same on every
// platform (portable_exp.cpp).
double exp2(double x);
float exp10f(float x);
// The decimal logarithm, rounded once from double-double: exact at powers
// of ten, within an ulp elsewhere (portable_exp.cpp).
double log10(double x);
// The natural logarithm, rounded once from double-double: correctly rounded
// but in cases far rarer than one in 2^40 (portable_exp.cpp).
double log(double x);
// x^y, computed as 2^(y log2 x) in double-double and rounded once: the
// correctly rounded power but in cases far rarer than one in 2^40. A
// negative base gives NaN unless y is an integer (portable_exp.cpp).
double pow(double x, double y);

} // namespace quelvara_base::pm
