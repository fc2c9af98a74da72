/*
 * Defines the single WebServicePolicy object, whose strings are all empty until assigned.
 */
#include "core/base/uWebServicePolicy.h"

namespace tarvo {

TWebServicePolicy WebServicePolicy;

} // namespace tarvo
