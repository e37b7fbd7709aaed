/*
 * Joins three JsonNumber texts in brackets, for the state report.
 */
#include "Json.h"

using namespace driftfield;

std::string JsonVector(const TVector &v) {
  return "[" + JsonNumber(v.X) + ", " + JsonNumber(v.Y) + ", " + JsonNumber(v.Z) + "]";
}
