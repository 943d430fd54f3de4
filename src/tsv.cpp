#include "tsv.hpp"
