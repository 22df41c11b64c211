/* Loads an LV2 plug-in module as a host's loader does (dlopen, then the lv2_descriptor entry
   point) and prints the URI of every plug-in class it describes, one a line.
   Usage: lv2_module_probe MODULE.so        Exit code 0 when at least one class is described. */
#include <lv2/core/lv2.h>

#include <dlfcn.h>
#include <stdio.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s MODULE.so\n", argv[0]);
        return 2;
    }

    /* RTLD_NOW: every symbol the module needs must resolve now, as it would in a host. */
    void* module = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL)
    {
        fprintf (stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }

    LV2_Descriptor_Function entry = (LV2_Descriptor_Function) dlsym (module, "lv2_descriptor");
    if (entry == NULL)
    {
        fprintf (stderr, "no lv2_descriptor in %s\n", argv[1]);
        return 1;
    }

    uint32_t count = 0;
    for (const LV2_Descriptor* d; (d = entry (count)) != NULL; ++count)
        printf ("%s\n", d->URI);

    dlclose (module);
    return count > 0 ? 0 : 1;
}
