#include "sample_file.hpp"
