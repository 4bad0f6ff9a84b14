// shaders.hlsl - every shader of the renderer, compiled at start-up from the text embedded in the
// executable (source name "shaders.hlsl").
//
// Two groups share this file and its register numbers (shader_slots.h); each entry point touches
// only its own group's declarations, so the bindings never meet in one shader:
//   glyph group: glyph_vertex, glyph_fragment - one camera-facing quad per glyph instance, drawn
//                as an instanced 4-vertex triangle strip into the FP16 scene target with
//                premultiplied alpha.
//   post group:  fullscreen_vertex, bloom_threshold, bloom_blur, bloom_composite, text_block - a
//                quad over the whole viewport, the three stages of the bloom, and the clock block
//                (its viewport the block's rectangle of the scene target); bloom_composite_sdr and
//                scene_copy_sdr are the final pass for an 8-bit chain, with and without a glow.
// Neither group has a vertex buffer: quad corners come from SV_VertexID, glyphs from SV_InstanceID.

// The slot numbers live with the host's (windows/render/shader_slots.h); REGISTER(b, N) is
// register(bN) once N is expanded to its number.
#include "shader_slots.h"
#define REGISTER_EXPANDED(kind, slot) register(kind##slot)
#define REGISTER(kind, slot) REGISTER_EXPANDED(kind, slot)

// ---------------------------------------------------------------------------------------------
// Glyph group
// ---------------------------------------------------------------------------------------------

// 144 bytes: one matrix and twenty scalars, so the constant-buffer packing has no gaps and the
// host can copy its record byte for byte.
cbuffer Uniforms : REGISTER(b, CBUFFER_SLOT_UNIFORMS)
{
    row_major float4x4 viewProj; // (position, 1) * viewProj = clip position
    float camX, camY, camZ;      // eye
    float camRX, camRY, camRZ;   // camera right, unit length
    float camUX, camUY, camUZ;   // camera up, unit length
    float glyphHalf;             // half the quad's edge, world units
    float atlasCols;
    float atlasRows;
    float fogDepthWeight;        // 0: fog by distance from the eye, 1: by view depth
    float fogEnabled;            // switches are 1.0 or 0.0, on above 0.5
    float fogStartDist;
    float fogEndDist;
    float textured;
    float wireframe;
    // An atlas cell's texels over the drawing's width and height in pixels; 0 when quads cover
    // whole cells (no ink rectangles, untextured or wireframe).
    float cellTexelsOverWidth, cellTexelsOverHeight;
};

// The core's GFGlyphInstance, written straight into the mapped buffer: 32 bytes. Its colour is
// already the palette's.
struct GlyphInstance
{
    float px, py, pz;
    float cell;
    float bright;
    float cr, cg, cb;
};

StructuredBuffer<GlyphInstance> insts : REGISTER(t, SRV_SLOT_INSTANCES);
// Per atlas cell, INK_RECT_LEVELS rectangles (x0, y0, x1, y1 in cell coordinates): where a quad
// sampled at that mip level or below can find coverage (windows/render/glyph_ink.h).
StructuredBuffer<float4> inkRects : REGISTER(t, SRV_SLOT_INK_RECTS);
Texture2D atlasTex : REGISTER(t, SRV_SLOT_ATLAS); // glyph coverage in red
SamplerState samp : REGISTER(s, SAMPLER_SLOT_LINEAR); // shared by every texture read of both groups

struct VSOut
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;     // atlas coordinates
    float2 local : TEXCOORD1;  // cell coordinates, v running downwards
    float3 colour : TEXCOORD2;
    float bright : TEXCOORD3;
    float fog : TEXCOORD4;
};

// Corner of the quad for vertex 0..3 of a strip: (-1,-1), (+1,-1), (-1,+1), (+1,+1).
float2 QuadCorner(uint vertexId)
{
    float x = (vertexId == 1 || vertexId == 3) ? 1.0 : -1.0;
    float y = (vertexId >= 2) ? 1.0 : -1.0;
    return float2(x, y);
}

// The corner's cell coordinate; the top edge has v = 0.
float2 CornerToCell(float2 corner)
{
    return float2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
}

// The part of the cell a glyph's quad covers, (x0, y0, x1, y1) in cell coordinates: the whole
// cell, or the cell's ink rectangle for the mip level the quad is sampled at.
float4 QuadSpan(GlyphInstance g, float3 centre, float3 right, float3 up)
{
    float4 whole = float4(0.0, 0.0, 1.0, 1.0);
    float cells = atlasCols * atlasRows;
    if (cellTexelsOverWidth <= 0.0 || g.cell < 0.0 || g.cell >= cells)
        return whole;
    // The quad's half edges on screen, in atlas cells' texels: texels per pixel is their inverse.
    float4 c = mul(float4(centre, 1.0), viewProj);
    float4 r = mul(float4(centre + right * glyphHalf, 1.0), viewProj);
    float4 u = mul(float4(centre + up * glyphHalf, 1.0), viewProj);
    if (min(c.w, min(r.w, u.w)) <= 0.0)
        return whole;
    float2 texelScale = float2(cellTexelsOverWidth, cellTexelsOverHeight);
    float2 ndc = c.xy / c.w;
    float across = length((r.xy / r.w - ndc) / texelScale);
    float down = length((u.xy / u.w - ndc) / texelScale);
    float texelsPerPixel = 1.0 / min(across, down);
    // A fetch at level k + f mixes levels k and k + 1; the level the sampler finds may exceed this
    // estimate, so the rectangle is taken one level further.
    float level = max(floor(log2(texelsPerPixel)) + 2.0, 0.0);
    if (!(level < INK_RECT_LEVELS))
        return whole;
    float4 ink = inkRects[uint(g.cell) * INK_RECT_LEVELS + uint(level)];
    return float4(ink.xy, max(ink.zw, ink.xy)); // nothing to draw: no area
}

VSOut glyph_vertex(uint vertexId : SV_VertexID, uint instanceId : SV_InstanceID)
{
    GlyphInstance g = insts[instanceId];
    float3 centre = float3(g.px, g.py, g.pz);
    float3 right = float3(camRX, camRY, camRZ);
    float3 up = float3(camUX, camUY, camUZ);

    // The corner within the covered part; the top edge has v = 0.
    float2 quadCorner = QuadCorner(vertexId);
    float4 span = QuadSpan(g, centre, right, up);
    float2 local = float2(quadCorner.x > 0.0 ? span.z : span.x, quadCorner.y > 0.0 ? span.y : span.w);
    float2 corner = float2(local.x * 2.0 - 1.0, 1.0 - local.y * 2.0);
    float3 world = centre + right * (corner.x * glyphHalf) + up * (corner.y * glyphHalf);

    VSOut o;
    o.position = mul(float4(world, 1.0), viewProj);
    o.local = local;

    // Cells are numbered row by row from the atlas's top-left cell.
    float column = fmod(g.cell, atlasCols);
    float row = floor(g.cell / atlasCols);
    o.uv = (float2(column, row) + o.local) / float2(atlasCols, atlasRows);

    // Fog by the distance of the glyph's centre, the same for all four corners. A wide picture's
    // edges look through the rain from much farther away than its middle: there the fog reckons
    // partly by view depth (forward = up x right), so the edges are not lost in it.
    float dist = length(centre - float3(camX, camY, camZ));
    if (fogDepthWeight > 0.0)
        dist = lerp(dist, dot(centre - float3(camX, camY, camZ), cross(up, right)), fogDepthWeight);
    o.fog = (fogEnabled > 0.5) ? 1.0 - smoothstep(fogStartDist, fogEndDist, dist) : 1.0;

    o.colour = float3(g.cr, g.cg, g.cb); // per vertex: the same for the whole quad
    o.bright = g.bright;
    return o;
}

float4 glyph_fragment(VSOut i) : SV_Target
{
    float coverage = 1.0; // untextured: a solid quad
    if (wireframe > 0.5)
    {
        // Thin outline: full within 0.04 of the cell border, nothing beyond 0.06.
        float2 d = min(i.local, 1.0 - i.local);
        float edge = min(d.x, d.y);
        coverage = 1.0 - smoothstep(0.04, 0.06, edge);
    }
    else if (textured > 0.5)
    {
        coverage = atlasTex.Sample(samp, i.uv).r;
    }
    // No coverage adds nothing under the premultiplied blend; discarded, it neither reads nor
    // writes the target.
    if (coverage == 0.0)
        discard;

    // Premultiplied; the colour is left unclamped so bright glyphs exceed 1 and feed the bloom.
    float b = i.bright * i.fog;
    return float4(i.colour * b * coverage, coverage * saturate(b));
}

// ---------------------------------------------------------------------------------------------
// Post group
// ---------------------------------------------------------------------------------------------

// Per pass: threshold (knee, 0, scene step x, scene step y), blur (step x, step y, 0, 0),
// composite (intensity, 0, 0, 0).
cbuffer PostParams : REGISTER(b, CBUFFER_SLOT_POST_PARAMS)
{
    float4 post;
};

// The final pass's output encoding. x: SDR white / 80 nits for an FP16 scRGB swap chain, 0 for an
// 8-bit one (values pass unchanged); y: highlight limit in scRGB units, 0 for none.
cbuffer OutputParams : REGISTER(b, CBUFFER_SLOT_OUTPUT_PARAMS)
{
    float4 outputEncoding;
};

Texture2D postSrc : REGISTER(t, SRV_SLOT_POST_SOURCE);
Texture2D postBlur : REGISTER(t, SRV_SLOT_POST_BLUR);

struct FSQuad
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

FSQuad fullscreen_vertex(uint vertexId : SV_VertexID)
{
    float2 corner = QuadCorner(vertexId);
    FSQuad o;
    o.position = float4(corner.x, corner.y, 0.0, 1.0);
    o.uv = CornerToCell(corner); // (0, 0) at the top-left
    return o;
}

// Bright pass: keeps what exceeds the knee, scaled by the brightest channel. With a scene step
// (post.zw) of one scene texel and a target a quarter of the scene's size, each of the four
// fetches lands between four scene texels and reads their average; each is thresholded on its
// own, so the result is the 2x2 mean of what a half-size bright pass would hold. A step of 0
// makes the four fetches one.
float3 BrightPart(float2 uv, float knee)
{
    float3 c = postSrc.Sample(samp, uv).rgb;
    float lum = max(c.r, max(c.g, c.b));
    float k = max(lum - knee, 0.0) / max(lum, 1e-4);
    return c * k;
}

float4 bloom_threshold(FSQuad i) : SV_Target
{
    float knee = post.x;
    float2 d = post.zw;
    // Summed in pairs: with a step of 0 the mean is exactly the single fetch's value.
    float3 top = BrightPart(i.uv + float2(-d.x, -d.y), knee) + BrightPart(i.uv + float2(d.x, -d.y), knee);
    float3 bottom = BrightPart(i.uv + float2(-d.x, d.y), knee) + BrightPart(i.uv + float2(d.x, d.y), knee);
    return float4((top + bottom) * 0.25, 1.0);
}

// One direction of the glow's blur, a nine-texel kernel with the weights 0.347960 (centre),
// 0.236759, 0.077141, 0.011491 and 0.000629 on either side, given a step (post.xy) of one texel.
// The two texels of each side pair are read by one bilinear fetch placed between them by their
// weights, so five fetches do the work of nine. The kernel is two rounds of a nine-texel Gaussian
// with its taps 0.42 texel apart (the glow's shape at quarter size) folded into one: one round of
// it gives the same picture as those two at half the passes.
float4 bloom_blur(FSQuad i) : SV_Target
{
    float2 dir = post.xy;
    float w1 = 0.313900; // texels 1 and 2
    float w2 = 0.012120; // texels 3 and 4
    float w0 = 1.0 - 2.0 * (w1 + w2);
    float o1 = 1.245752;
    float o2 = 3.051901;
    float3 c = w0 * postSrc.Sample(samp, i.uv).rgb;
    c += w1 * (postSrc.Sample(samp, i.uv + dir * o1).rgb + postSrc.Sample(samp, i.uv - dir * o1).rgb);
    c += w2 * (postSrc.Sample(samp, i.uv + dir * o2).rgb + postSrc.Sample(samp, i.uv - dir * o2).rgb);
    return float4(c, 1.0);
}

// The picture is made display-encoded with 1.0 at SDR white, as an 8-bit chain shows it. scRGB
// is linear light with 1.0 at 80 nits: there each value goes through the sRGB curve (continued
// above 1, odd for negatives) and is scaled to the user's SDR white; above SDR white a soft
// shoulder keeps highlights below the display's peak, scaling all channels alike to keep the hue.
float3 EncodeForOutput(float3 c)
{
    float white = outputEncoding.x;
    if (white <= 0.0)
        return c;
    float3 a = abs(c);
    float3 curve = pow((a + 0.055) / 1.055, 2.4);
    float3 lin = (a <= 0.04045) ? a / 12.92 : curve;
    float3 v = sign(c) * lin * white;

    float peak = outputEncoding.y;
    float m = max(abs(v.r), max(abs(v.g), abs(v.b)));
    if (peak > white && m > white)
    {
        float room = peak - white;
        float limited = white + room * (1.0 - exp(-(m - white) / room));
        v *= limited / m;
    }
    return v;
}

// Scene plus glow; intensity 0 reproduces the scene exactly. The final pass: its result is
// encoded for the swap chain.
float4 bloom_composite(FSQuad i) : SV_Target
{
    float3 s = postSrc.Sample(samp, i.uv).rgb;
    float3 bl = postBlur.Sample(samp, i.uv).rgb;
    return float4(EncodeForOutput(s + bl * post.x), 1.0);
}

// The final pass into an 8-bit chain, where the encoding leaves every value as it is: the same
// sum without it.
float4 bloom_composite_sdr(FSQuad i) : SV_Target
{
    float3 s = postSrc.Sample(samp, i.uv).rgb;
    float3 bl = postBlur.Sample(samp, i.uv).rgb;
    return float4(s + bl * post.x, 1.0);
}

// The final pass without a glow into an 8-bit chain: the scene as it is, one fetch a pixel (what
// the composite gives at intensity 0).
float4 scene_copy_sdr(FSQuad i) : SV_Target
{
    return float4(postSrc.Sample(samp, i.uv).rgb, 1.0);
}

// The clock block: its coverage (red of postSrc, one texel a pixel) in the block's colour,
// premultiplied and blended over the glyphs of the scene target, so that the bloom and the output
// encoding treat it as they treat the rain. post: the colour times the block's opacity, then the
// opacity.
float4 text_block(FSQuad i) : SV_Target
{
    return post * postSrc.Sample(samp, i.uv).r;
}
