// The entry of the tray module, which the program loads only when there is a display, so that the
// service does not carry the toolkit in memory (nor need it installed).

#include <exception>
#include <iostream>

#include "bandeja/ModoBandeja.h"

extern "C" __attribute__((visibility("default"))) int QuelvoExecutaBandeja(int* argc, char** argv,
                                                                           const quelvo::TOpcoes* opcoes) {
    try {
        return quelvo::ExecutaBandeja(*argc, argv, *opcoes);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
}
