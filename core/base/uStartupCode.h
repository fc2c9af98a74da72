#pragma once
// Code that runs once at start-up and then hardly again (the module families'
// registration): placed beside the static initialisers, so that the start
// reads it from a few adjacent pages of the program instead of one page or
// more in every family's part of the binary.
#if defined(__GNUC__) && defined(__ELF__)
#define TARVO_STARTUP_CODE [[gnu::section(".text.startup.tarvo")]]
#else
#define TARVO_STARTUP_CODE
#endif
