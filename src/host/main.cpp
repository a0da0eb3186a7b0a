/*
 * Passes the process arguments to corvane_main and returns its result.
 */
#include "main.h"

int main(int argc, char **argv)
{
    return corvane_main(argc, argv);
}
