// The colour spaces a browser reports computed colours in, down to sRGB
// channels of 0..1 (not yet limited: a wide-gamut colour may fall outside).

export type Triple = [number, number, number];

const multiply = (matrix: readonly Triple[], [x, y, z]: Triple): Triple =>
  matrix.map(([a, b, c]) => a * x + b * y + c * z) as Triple;

const encodeSrgb = (linear: number) => {
  const magnitude = Math.abs(linear);
  const encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * magnitude ** (1 / 2.4) - 0.055;
  return Math.sign(linear) * encoded;
};

const decodeSrgb = (value: number) => {
  const magnitude = Math.abs(value);
  const decoded = magnitude <= 0.04045 ? magnitude / 12.92 : ((magnitude + 0.055) / 1.055) ** 2.4;
  return Math.sign(value) * decoded;
};

const fromLinear = (linear: Triple): Triple => linear.map(encodeSrgb) as Triple;

const LINEAR_P3_TO_LINEAR_SRGB: Triple[] = [
  [1.2249401762805598, -0.22494017628055996, 0],
  [-0.04205695470968816, 1.0420569547096881, 0],
  [-0.019637554590334432, -0.07863604555063188, 1.0982736001409663],
];

const XYZ_D50_TO_LINEAR_SRGB: Triple[] = [
  [3.1341359569958707, -1.6173863321612538, -0.4906619460083532],
  [-0.978795502912089, 1.916254567259524, 0.03344273116131949],
  [0.07195537988411677, -0.2289768264158322, 1.405386058324125],
];

const XYZ_D65_TO_LINEAR_SRGB: Triple[] = [
  [3.2409699419045226, -1.537383177570094, -0.4986107602930034],
  [-0.9692436362808796, 1.8759675015077202, 0.04155505740717559],
  [0.05563007969699366, -0.20397695888897652, 1.0569715142428786],
];

export function oklabToSrgb([l, a, b]: Triple): Triple {
  const cone = [l + 0.3963377774 * a + 0.2158037573 * b, l - 0.1055613458 * a - 0.0638541728 * b, l - 0.0894841775 * a - 1.291485548 * b].map(
    (value) => value ** 3,
  ) as Triple;
  return fromLinear(
    multiply(
      [
        [4.0767416621, -3.3077115913, 0.2309699292],
        [-1.2684380046, 2.6097574011, -0.3413193965],
        [-0.0041960863, -0.7034186147, 1.707614701],
      ],
      cone,
    ),
  );
}

const KAPPA = 24389 / 27;
const EPSILON = 216 / 24389;
const D50_WHITE: Triple = [0.3457 / 0.3585, 1, (1 - 0.3457 - 0.3585) / 0.3585];

// CIE Lab, whose white is D50.
export function labToSrgb([lightness, a, b]: Triple): Triple {
  const fy = (lightness + 16) / 116;
  const fx = a / 500 + fy;
  const fz = fy - b / 200;
  const fromF = (f: number) => (f ** 3 > EPSILON ? f ** 3 : (116 * f - 16) / KAPPA);
  const y = lightness > KAPPA * EPSILON ? fy ** 3 : lightness / KAPPA;
  const xyz = [fromF(fx), y, fromF(fz)].map((value, index) => value * D50_WHITE[index]) as Triple;
  return fromLinear(multiply(XYZ_D50_TO_LINEAR_SRGB, xyz));
}

// Polar forms (lch, oklch) to their rectangular ones (lab, oklab).
export const polarToRectangular = ([lightness, chroma, hue]: Triple): Triple => {
  const radians = (hue * Math.PI) / 180;
  return [lightness, chroma * Math.cos(radians), chroma * Math.sin(radians)];
};

// The predefined spaces of `color(space r g b)`; none for a space not known here.
export function predefinedToSrgb(space: string, channels: Triple): Triple | null {
  switch (space) {
    case "srgb":
      return channels;
    case "srgb-linear":
      return fromLinear(channels);
    case "display-p3":
      return fromLinear(multiply(LINEAR_P3_TO_LINEAR_SRGB, channels.map(decodeSrgb) as Triple));
    case "xyz":
    case "xyz-d65":
      return fromLinear(multiply(XYZ_D65_TO_LINEAR_SRGB, channels));
    case "xyz-d50":
      return fromLinear(multiply(XYZ_D50_TO_LINEAR_SRGB, channels));
    default:
      return null;
  }
}
