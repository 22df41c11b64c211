#include "look/DeviceLayer.h"

#include <cmath>

namespace
{
    /** Reads the mapping that the software renderer keeps at the top of its state stack. The
        renderer shares that stack only with classes derived from it; naming the member through
        such a class, as a pointer to member, is the standard way to read it from outside
        without changing the framework. Never constructed. */
    struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
    {
        static juce::AffineTransform transformOf (juce::LowLevelGraphicsSoftwareRenderer& renderer)
        {
            constexpr auto stackMember = &SoftwareRendererState::stack;
            return (renderer.*stackMember)->transform.getTransform();
        }
    };
}

std::optional<juce::AffineTransform> DeviceLayer::deviceTransformOf (juce::Graphics& g)
{
    if (auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()))
        return SoftwareRendererState::transformOf (*renderer);

    return std::nullopt;
}

std::optional<DeviceLayer::Placement> DeviceLayer::placementIn (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto transform = deviceTransformOf (g);

    if (! transform.has_value())
        return std::nullopt;

    // The sub-pixel offset on a grid of 1/4096 pixel: mappings that differ only by float rounding
    // (a child's mapping taken back to its parent's) place a drawing alike.
    const auto onGrid = [] (float t) { return std::round ((double) t * 4096.0) / 4096.0; };
    const auto tx = onGrid (transform->getTranslationX()), ty = onGrid (transform->getTranslationY());

    // The whole-pixel offset goes; the picture keeps the mapping that is left.
    const juce::Point<int> offset { (int) std::floor (tx), (int) std::floor (ty) };
    Placement p;
    p.toDevice = juce::AffineTransform (transform->mat00, transform->mat01, (float) (tx - offset.x),
                                        transform->mat10, transform->mat11, (float) (ty - offset.y));
    const auto onDevice = area.transformedBy (p.toDevice);
    p.pixels = onDevice.getSmallestIntegerContainer();
    p.wholePixels = onDevice == p.pixels.toFloat();
    return p;
}

bool DeviceLayer::Placement::sameDrawingAs (const Placement& other) const noexcept
{
    return toDevice.mat00 == other.toDevice.mat00 && toDevice.mat01 == other.toDevice.mat01
        && toDevice.mat02 == other.toDevice.mat02 && toDevice.mat10 == other.toDevice.mat10
        && toDevice.mat11 == other.toDevice.mat11 && toDevice.mat12 == other.toDevice.mat12
        && pixels == other.pixels;
}

bool DeviceLayer::holds (const Placement& p) const noexcept
{
    return valid && drawn.sameDrawingAs (p);
}

juce::Image& DeviceLayer::startDrawing (const Placement& p)
{
    // Where the area cuts through device pixels, its edge pixels are partly transparent.
    const auto format = opaque && p.wholePixels ? juce::Image::RGB : juce::Image::ARGB;

    if (picture.isNull() || picture.getFormat() != format
        || picture.getWidth() != p.pixels.getWidth() || picture.getHeight() != p.pixels.getHeight())
        picture = juce::Image (format, juce::jmax (1, p.pixels.getWidth()), juce::jmax (1, p.pixels.getHeight()),
                               true, juce::SoftwareImageType());
    else
        picture.clear (picture.getBounds());

    drawn = p;
    valid = true;
    return picture;
}

juce::AffineTransform DeviceLayer::drawingTransform (const Placement& p) noexcept
{
    return p.toDevice.translated ((float) -p.pixels.getX(), (float) -p.pixels.getY());
}

void DeviceLayer::show (juce::Graphics& g, const Placement& p) const
{
    // Only the part under the clip: the renderer's copy costs a pass over every row of the
    // image it is given, however little of it the clip lets through.
    const auto visible = g.getClipBounds().toFloat().transformedBy (p.toDevice).getSmallestIntegerContainer()
                             .getIntersection (p.pixels);

    if (visible.isEmpty())
        return;

    // Mapped back through g's own transform, the picture lands on whole device pixels, which
    // the renderer copies; low quality makes it copy even where float rounding leaves the
    // position a hair off the pixel grid.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (picture.getClippedImage (visible - p.pixels.getPosition()),
                            juce::AffineTransform::translation ((float) visible.getX(), (float) visible.getY())
                                .followedBy (p.toDevice.inverted()));
}
