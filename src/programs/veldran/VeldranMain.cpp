// veldran: simulates the 12-carrier differential-PSK modem on the settings
// in VELDRAN.txt and shows what it sends and receives. No arguments.
#include "veldran/Program.h"

int main() {
  veldran::ProgramHooks noHooks;
  return veldran::ProgramMain(noHooks);
}
