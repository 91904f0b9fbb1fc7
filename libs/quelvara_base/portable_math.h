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

} // namespace quelvara_base::pm
