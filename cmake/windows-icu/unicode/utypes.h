// Windows 10 declares the C interface of its own ICU in one header, <icu.h>.
#pragma once
#include <icu.h>
