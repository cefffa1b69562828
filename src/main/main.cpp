#include "main/program.h"

int main(int argc, char** argv) { return orvel::program_main(argc, argv); }
