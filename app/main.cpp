#include "app/driver.h"

int main(int argc, char** argv) {
  return Quendral::runDiscgraft(argc, argv);
}
