#include "context/app_info.h"
