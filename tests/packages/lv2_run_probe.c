/* Finds an LV2 plug-in as a lilv host does (the default LV2 path, or LV2_PATH), instantiates it
   with the features hosts give (urid:map and unmap, options, bounded block length), connects
   every port its data describe and runs it on a sine for half a second.
   It knows no port of the plug-in beforehand: audio and CV ports get buffers, control inputs
   their defaults, atom inputs an empty sequence and atom outputs room to write.

   Usage: lv2_run_probe URI
   Prints the bundle, the name and what it ran; exit code 0 when the plug-in ran and every audio
   output is finite and carries the signal, 1 otherwise, 2 for a wrong call. */
#define _POSIX_C_SOURCE 200809L /* strdup */

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { sampleRate = 48000, blockLength = 256, numBlocks = 94, minAtomBytes = 8192, maxUris = 256 };

/* ---- urid:map and unmap: a plain table, enough for one plug-in ---- */
static char* uris[maxUris];
static uint32_t numUris = 0;

static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (uint32_t i = 0; i < numUris; ++i)
        if (strcmp (uris[i], uri) == 0)
            return i + 1;

    if (numUris == maxUris)
        return 0;

    uris[numUris] = strdup (uri);
    return ++numUris;
}

static const char* unmapUri (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void) handle;
    return urid >= 1 && urid <= numUris ? uris[urid - 1] : NULL;
}

/* ---- one buffer per port, by what the port is ---- */
typedef struct
{
    float* samples;   /* audio and CV ports */
    float control;    /* control ports */
    LV2_Atom* atom;   /* atom ports */
    uint32_t atomCapacity;
    int isAudio, isInput, isAtom;
} PortBuffer;

static int fail (const char* what, const char* detail)
{
    fprintf (stderr, "%s%s%s\n", what, detail != NULL ? ": " : "", detail != NULL ? detail : "");
    return 1;
}

/* A required feature that this host does not give: the first one, or NULL. */
static const char* missingFeature (LilvWorld* world, const LilvPlugin* plugin, const char* const* given)
{
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    const char* missing = NULL;
    (void) world;

    LILV_FOREACH (nodes, i, required)
    {
        const char* uri = lilv_node_as_uri (lilv_nodes_get (required, i));
        int found = 0;
        for (const char* const* g = given; *g != NULL; ++g)
            found |= strcmp (*g, uri) == 0;
        if (! found)
        {
            missing = uri;
            break;
        }
    }

    /* The URI strings live in the world's nodes, which outlive this list. */
    lilv_nodes_free (required);
    return missing;
}

/* Before each run: an atom input holds no events, an atom output offers all its room again. */
static void resetAtom (PortBuffer* buffer, LV2_URID sequence, LV2_URID chunk)
{
    memset (buffer->atom, 0, buffer->atomCapacity);
    if (buffer->isInput)
    {
        /* An empty sequence: just its body's header. */
        buffer->atom->type = sequence;
        buffer->atom->size = sizeof (LV2_Atom_Sequence_Body);
    }
    else
    {
        /* Room to write: a chunk of the whole capacity, as hosts hand over an output. */
        buffer->atom->type = chunk;
        buffer->atom->size = buffer->atomCapacity - (uint32_t) sizeof (LV2_Atom);
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s URI\n", argv[0]);
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
        return fail ("no such plug-in on the LV2 path", argv[1]);

    printf ("bundle: %s\n", lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)));
    LilvNode* name = lilv_plugin_get_name (plugin);
    printf ("name: %s\n", name != NULL ? lilv_node_as_string (name) : "(none)");
    lilv_node_free (name);

    /* ---- features ---- */
    LV2_URID_Map map = { NULL, mapUri };
    LV2_URID_Unmap unmap = { NULL, unmapUri };
    const int32_t minBlock = 1, maxBlock = blockLength, nominal = blockLength;
    const float rateAsFloat = (float) sampleRate;
    const LV2_URID intType = mapUri (NULL, LV2_ATOM__Int), floatType = mapUri (NULL, LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rateAsFloat },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (NULL, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &nominal },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL }
    };
    const LV2_Feature mapFeature = { LV2_URID__map, &map }, unmapFeature = { LV2_URID__unmap, &unmap },
                      optionsFeature = { LV2_OPTIONS__options, (void*) options },
                      boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, NULL };
    const char* given[] = { LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength, NULL };

    const char* missing = missingFeature (world, plugin, given);
    if (missing != NULL)
        return fail ("the plug-in requires a feature this host does not give", missing);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == NULL)
        return fail ("the plug-in did not instantiate", NULL);

    /* ---- ports ---- */
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* cvClass = lilv_new_uri (world, LV2_CORE__CVPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* minimumSize = lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize);
    LilvNode* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    PortBuffer* buffers = calloc (numPorts, sizeof (PortBuffer));
    int audioIns = 0, audioOuts = 0, controls = 0, atoms = 0, cvs = 0;
    const LV2_URID sequence = mapUri (NULL, LV2_ATOM__Sequence), chunk = mapUri (NULL, LV2_ATOM__Chunk);

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        PortBuffer* buffer = &buffers[p];
        buffer->isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
        {
            buffer->isAudio = lilv_port_is_a (plugin, port, audioClass);
            buffer->samples = calloc (blockLength, sizeof (float));
            lilv_instance_connect_port (instance, p, buffer->samples);
            if (buffer->isAudio)
                buffer->isInput ? ++audioIns : ++audioOuts;
            else
                ++cvs;
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode *def = NULL, *min = NULL, *max = NULL;
            lilv_port_get_range (plugin, port, &def, &min, &max);
            buffer->control = def != NULL ? lilv_node_as_float (def) : (min != NULL ? lilv_node_as_float (min) : 0.0f);
            lilv_node_free (def);
            lilv_node_free (min);
            lilv_node_free (max);
            lilv_instance_connect_port (instance, p, &buffer->control);
            ++controls;
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            LilvNodes* sizes = lilv_port_get_value (plugin, port, minimumSize);
            const int wanted = sizes != NULL ? lilv_node_as_int (lilv_nodes_get_first (sizes)) : 0;
            lilv_nodes_free (sizes);
            buffer->isAtom = 1;
            buffer->atomCapacity = (uint32_t) (wanted > minAtomBytes ? wanted : minAtomBytes);
            buffer->atom = malloc (buffer->atomCapacity);
            lilv_instance_connect_port (instance, p, buffer->atom);
            ++atoms;
        }
        else if (! lilv_port_has_property (plugin, port, optional))
        {
            return fail ("a port of a kind this host does not know", lilv_node_as_string (lilv_port_get_symbol (plugin, port)));
        }
    }

    printf ("ports: %d audio in, %d audio out, %d CV, %d control, %d atom\n", audioIns, audioOuts, cvs, controls, atoms);
    if (audioIns == 0 || audioOuts == 0)
        return fail ("the plug-in has no audio input or output", NULL);

    /* ---- half a second of a 440 Hz sine at half scale ---- */
    lilv_instance_activate (instance);
    double energy = 0.0;
    int finite = 1;
    uint64_t frame = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (uint32_t p = 0; p < numPorts; ++p)
        {
            PortBuffer* buffer = &buffers[p];
            if (buffer->isAudio && buffer->isInput)
                for (int i = 0; i < blockLength; ++i)
                    buffer->samples[i] = 0.5f * sinf (2.0f * 3.14159265f * 440.0f * (float) (frame + (uint64_t) i) / (float) sampleRate);
            if (buffer->isAtom)
                resetAtom (buffer, sequence, chunk);
        }

        lilv_instance_run (instance, blockLength);
        frame += blockLength;

        for (uint32_t p = 0; p < numPorts; ++p)
            if (buffers[p].isAudio && ! buffers[p].isInput)
                for (int i = 0; i < blockLength; ++i)
                {
                    const float s = buffers[p].samples[i];
                    finite &= isfinite (s) != 0;
                    energy += (double) s * (double) s;
                }
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    const double rms = sqrt (energy / ((double) numBlocks * blockLength * audioOuts));
    printf ("ran %d blocks of %d frames: output RMS %.4f\n", numBlocks, blockLength, rms);

    if (! finite)
        return fail ("an audio output is not finite", NULL);
    if (rms < 0.01)
        return fail ("the audio outputs carry no signal", NULL);

    for (uint32_t p = 0; p < numPorts; ++p)
        free (buffers[p].samples), free (buffers[p].atom);
    free (buffers);
    LilvNode* nodes[] = { audioClass, cvClass, controlClass, atomClass, inputClass, minimumSize, optional, uri };
    for (size_t n = 0; n < sizeof (nodes) / sizeof (nodes[0]); ++n)
        lilv_node_free (nodes[n]);
    lilv_world_free (world);
    return 0;
}
