/*
 * Checks how the editor gets its opening size, how the 1290 by 780 panel is fitted into the
 * window, and which sizes a resize may reach. The opening size is computed from a display area
 * alone, so made-up screens can be tried without an editor; the other tests use the editor that
 * EditorFixture builds. There, setSize applies a size as given, while a corner drag is imitated
 * through the constrainer, which corrects the size first.
 */
#include "EditorTestSupport.h"

using namespace EditorTest;
using juce::Rectangle;

TEST (EditorWindow, InitialSizeFollowsTheMainDisplay)
{
    struct Case { std::optional<Rectangle<int>> userArea; int width, height; };
    // Only the size is compared, so the area's origin (100, 50 in one row) must not affect it. The
    // row 669 wide sits just below the floor: 669 / 1340 is 0.499, which is raised to 0.5.
    const Case cases[] {
        { std::nullopt, 1290, 780 },                      // no display marked main
        { Rectangle<int> (0, 0, 1920, 1040), 1290, 780 }, // room to spare: never above 1
        { Rectangle<int> (0, 0, 1280, 680), 969, 586 },   // the height decides
        { Rectangle<int> (0, 0, 800, 560), 770, 466 },    // the width decides, just
        { Rectangle<int> (0, 0, 1920, 483), 645, 390 },   // too low: held at half size
        { Rectangle<int> (0, 0, 669, 1200), 645, 390 },   // too narrow: held at half size
        { Rectangle<int> (100, 50, 2560, 1400), 1290, 780 },
        { Rectangle<int> (0, 0, 0, 0), 645, 390 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.userArea ? c.userArea->toString() : juce::String ("no main display"));
        const auto bounds = VeskAudioProcessorEditor::initialBounds (c.userArea);
        EXPECT_EQ (bounds.getWidth(), c.width);
        EXPECT_EQ (bounds.getHeight(), c.height);
    }

    // The scale itself stays unrounded; only the bounds are whole pixels. For example, 1290 * 800
    // / 1340 is 770.15 and 780 * 800 / 1340 is 465.67, giving the 770 by 466 above.
    EXPECT_NEAR (VeskAudioProcessorEditor::initialScale (Rectangle<int> (0, 0, 1280, 680)), 586.0 / 780.0, 1e-12);
    EXPECT_NEAR (VeskAudioProcessorEditor::initialScale (Rectangle<int> (0, 0, 800, 560)), 800.0 / 1340.0, 1e-12);
}

TEST_F (EditorFixture, OpensAtTheSizeForThisScreenWithOnlyThePanelAndTheCorner)
{
    const auto expected = VeskAudioProcessorEditor::initialBounds (VeskAudioProcessorEditor::mainDisplayUserArea());
    EXPECT_EQ (editor->getWidth(), expected.getWidth());
    EXPECT_EQ (editor->getHeight(), expected.getHeight());

    EXPECT_TRUE (editor->isResizable());
    // Index 0 is the back of the z-order, so the resize corner lies over the panel and can still
    // be grabbed.
    EXPECT_EQ (editor->getIndexOfChildComponent (&panel()), 0);
    EXPECT_TRUE (panel().isVisible());

    int corners = 0;
    for (auto* child : editor->getChildren())
        corners += dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (corners, 1);
    EXPECT_EQ (editor->getNumChildComponents(), 2);
}

TEST_F (EditorFixture, PanelIsScaledAndCentredInTheWindow)
{
    struct Case { int width, height; float scale, dx, dy; };
    // The rows run in order on one editor, and the last two rely on the transform left by 969 by
    // 586. The smaller ratio sets the scale and the spare space is halved: 1500 wide leaves (1500
    // - 1290) / 2 = 105 on each side.
    const Case cases[] {
        { 1290, 780, 1.0f, 0.0f, 0.0f },
        { 1500, 780, 1.0f, 105.0f, 0.0f },   // wider: equal margins left and right
        { 645, 390, 0.5f, 0.0f, 0.0f },
        { 1935, 1170, 1.5f, 0.0f, 0.0f },
        { 1290, 1000, 1.0f, 0.0f, 110.0f },  // taller: equal margins above and below
        // The rounded opening size: the width term is the smaller by a hair.
        { 969, 586, 969.0f / 1290.0f, 0.0f, (586.0f - 780.0f * (969.0f / 1290.0f)) * 0.5f },
        // No width or height: the last good transform stays.
        { 0, 586, 969.0f / 1290.0f, 0.0f, (586.0f - 780.0f * (969.0f / 1290.0f)) * 0.5f },
        { 1200, 0, 969.0f / 1290.0f, 0.0f, (586.0f - 780.0f * (969.0f / 1290.0f)) * 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);
        const auto t = panel().getTransform();

        EXPECT_FLOAT_EQ (t.mat00, c.scale);
        EXPECT_FLOAT_EQ (t.mat11, c.scale);
        EXPECT_EQ (t.mat01, 0.0f);
        EXPECT_EQ (t.mat10, 0.0f);
        EXPECT_NEAR (t.mat02, c.dx, 1e-3f);
        EXPECT_NEAR (t.mat12, c.dy, 1e-3f);
        // getBounds() leaves the transform out, so the panel's own layout stays the same at every
        // window size.
        EXPECT_EQ (panel().getBounds(), Rectangle<int> (0, 0, 1290, 780));
    }
}

TEST_F (EditorFixture, ResizingKeepsTheLimitsAndTheAspectRatio)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 645);
    EXPECT_EQ (constrainer->getMinimumHeight(), 390);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1935);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1170);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1290.0 / 780.0);

    // Dragging the corner to these sizes.
    struct Case { int width, height; };
    for (const auto& c : { Case { 100, 100 }, Case { 5000, 5000 }, Case { 1000, 900 }, Case { 1600, 700 }, Case { 300, 2000 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // Each drag starts from full size, because the constrainer also takes the current bounds
        // into account.
        editor->setBounds (0, 0, 1290, 780);
        // The four flags are top, left, bottom and right: only the bottom right corner moves.
        constrainer->setBoundsForComponent (editor.get(), { 0, 0, c.width, c.height }, false, false, true, true);

        EXPECT_GE (editor->getWidth(), 645);
        EXPECT_GE (editor->getHeight(), 390);
        EXPECT_LE (editor->getWidth(), 1935);
        EXPECT_LE (editor->getHeight(), 1170);
        // Whole pixels cannot hold the ratio exactly: at 390 high, one pixel of width shifts it by
        // about 0.0026.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1290.0 / 780.0, 0.005);
    }
}
