#include "base/log.h"

int main() {
  tavio::log::install_from_environment();
  return 0;
}
