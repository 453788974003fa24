#include "family_test_support.h"
