// The SOAP tests run the runtime's handlers' row: every message they read
// may name a container or an exception.
#include "basictk/life/testmain/zom_test_main.h"
#include "zaz/cipsoap/zazsoapruntimehandlers.h"

int main(int argc, char** argv) { return zom_test_main(argc, argv, kZazSoapLayer, nullptr); }
