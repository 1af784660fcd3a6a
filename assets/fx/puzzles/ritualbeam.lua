-- A beam of the healing ritual: motes of light stream from a thing of the
-- ritual (dLocus) towards the sapling (dAim: their speed and direction, in
-- pixels a second) for as long as gActive is 1.
pVelocity = Allocate(2)
pAge = Allocate(1)
SetNumParticles(160)
SetTexture("images/puzzles/fx/wisp.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(dLocus + f2dRadius(6))
pVelocity:Init(dAim + f2dRadius(12))
pScale:Init(fRange(0.35, 0.8))
pColor:Init(Color(1, 0.96, 0.82, 1))
pAge:Anim(pAge + fAge())
pPosition:Anim(pPosition + fTimeScale(pVelocity))
pColor:Anim(fAlpha(Color(1, 0.96, 0.82, 1), fFade(pAge, 0, 150, 0.9, 1000, 0)))
Anim(fExpire(fLess(1000, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(60, seconds * 1000)) end
end
